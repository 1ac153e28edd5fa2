#pragma once

// Shared by the settings file tests: a temporary folder for each test, a receiver that logs
// every item in order, file helpers, the expected IoError check, the load and the save
// through a call table, and file operations that record which descriptors were opened and
// closed.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "durable/durable_file_posix.hpp"
#include "durable/file_ops.hpp"
#include "expect_error.hpp"
#include "row_name.hpp"
#include "settings/settings_format.hpp"
#include "settings_folder.hpp"

namespace payroll::test {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& name) {
  return fs::path(PAYROLL_SETTINGS_FIXTURES) / name;
}

// Runs `action` and checks that it throws an IoError with `code` and `message`; failures
// are reported at the caller's line.
inline void expectIoError(const std::function<void()>& action, int code, const std::string& message,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  const auto error = expectError<IoError>(action, message, file, line);
  if (error && error->code() != code) {
    ADD_FAILURE_AT(file, line) << "the error code is " << error->code() << "; expected " << code;
  }
}

inline std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  ASSERT_TRUE(out) << path;
}

// The names in a folder, sorted.
inline std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// "<name> <value>" for one item of `items`, the name as SettingsLines gives it.
inline std::string itemText(SettingsItem item, const SettingsItems& items) {
  const SettingsLine& line = SettingsLines[static_cast<std::size_t>(item)];
  const auto value = [](const auto& held) {
    if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>) {
      return held;
    } else {
      return std::to_string(held);
    }
  };
  return std::string(line.name) + " " +
         std::visit([&](auto member) { return value(items.*member); }, line.member);
}

// Logs every item received as "<item> <value>", in the order received.
class RecordingReceiver : public SettingsReceiver {
 public:
  std::vector<std::string> calls;

  void itemRead(SettingsItem item, const SettingsItems& read) override {
    calls.push_back(itemText(item, read));
  }
};

// The eight calls a complete load of `items` makes.
inline std::vector<std::string> callsFor(const SettingsItems& items) {
  std::vector<std::string> calls;
  for (const SettingsLine& line : SettingsLines) calls.push_back(itemText(line.item, items));
  return calls;
}

// The load and the save making their system calls through `ops`; `unread` may be null.
inline bool readWith(const detail::FileOps& ops, const fs::path& path, SettingsReceiver& receiver,
                     UnreadFile* unread = nullptr) {
  detail::PosixFiles files(ops);
  return readSettingsFile(files, path, receiver, unread);
}
inline void writeWith(const detail::FileOps& ops, const fs::path& path, const SettingsItems& items,
                      UnreadFile* unread = nullptr) {
  detail::PosixFiles files(ops);
  writeSettingsFile(files, path, items, unread);
}

// The real file operations, recording the descriptors they open and close, so that a test
// can tell that every descriptor opened was closed again. Entries may be replaced to inject
// a failure; the recording stays in place around them.
class TrackedFileOps {
 public:
  TrackedFileOps() : ops(detail::systemFileOps()) {}

  // The table to hand to the code under test; `ops` as it is then, wrapped in the tracking.
  detail::FileOps table() {
    detail::FileOps tracked = ops;
    tracked.open = [this, open = ops.open](const char* path, int flags, mode_t mode) {
      const int fd = open(path, flags, mode);
      if (fd >= 0) {
        ++opened;
        openDescriptors.insert(fd);
      }
      return fd;
    };
    tracked.close = [this, close = ops.close](int fd) {
      EXPECT_EQ(openDescriptors.erase(fd), 1u) << "closed a descriptor not open: " << fd;
      return close(fd);
    };
    return tracked;
  }

  detail::FileOps ops;
  int opened = 0;
  std::set<int> openDescriptors;
};

// The IoError code an action throws, 0 when it throws none, 255 for another exception.
inline int failureCode(const std::function<void()>& action) {
  try {
    action();
    return 0;
  } catch (const IoError& error) {
    return error.code();
  } catch (...) {
    return 255;
  }
}

// Runs `action` in a child process that has given up root for `user` (and the group of the
// same number, no other groups), and returns failureCode of it: 254 when the child could not
// become that user, -1 when it did not end normally. Only root may call it.
inline int asUser(uid_t user, const std::function<void()>& action) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(254);
    ::_exit(failureCode(action));
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Sets the process umask for the life of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

}  // namespace payroll::test
