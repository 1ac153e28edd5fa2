#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>

namespace payroll::test {

// The message of an error as the user sees it: message() where the error keeps the whole
// text itself (what() stops at the first NUL byte), what() otherwise.
template <class Error>
std::string messageOf(const Error& error) {
  if constexpr (requires { error.message(); }) {
    return std::string(error.message());
  } else {
    return std::string(error.what());
  }
}

// Runs `action` and checks that it throws an `Error` whose message is exactly `message`.
// Returns the error, for checks of its other parts (an error code), or nothing when none
// was thrown; a value that `action` returned instead is shown in the failure. Failures are
// reported at the caller's line (the builtins stand in for std::source_location, which
// clang 14 cannot provide with libstdc++ 12). Any other exception passes through and fails
// the test.
template <class Error, class Action>
std::optional<Error> expectError(Action&& action, const std::string& message,
                                 const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  std::string returned;
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Action&>>) {
      action();
    } else {
      returned = ", it returned " + testing::PrintToString(action());
    }
  } catch (const Error& error) {
    const std::string thrown = messageOf(error);
    if (thrown != message) {
      ADD_FAILURE_AT(file, line) << "the error says " << testing::PrintToString(thrown)
                                 << "; expected " << testing::PrintToString(message);
    }
    return error;
  }
  ADD_FAILURE_AT(file, line) << "no error was thrown" << returned << "; expected "
                             << testing::PrintToString(message);
  return std::nullopt;
}

}  // namespace payroll::test
