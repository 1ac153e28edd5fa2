#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace payroll {

// A text that cannot be converted to a number. The message is the one the user sees,
// with the offending text exactly as it stood between the quotes. The text may hold NUL
// bytes, so the whole message is kept as a string of its own: what() stops at the first.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string message)
      : std::runtime_error(message), message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

namespace detail {

// Throws ConversionError "'<text>' is not a valid <what> value", the text as it stood.
// Internal to the engine's number readers.
[[noreturn]] void throwConversion(std::string_view text, const char* what);

}  // namespace detail

}  // namespace payroll
