#pragma once

// Shared by the settings file tests: a temporary folder for each test, a receiver that logs
// every call in order, file helpers, the expected IoError check, and file operations that
// record which descriptors were opened and closed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expect_error.hpp"
#include "row_name.hpp"
#include "settings/file_ops.hpp"
#include "settings/settings_file.hpp"
#include "temp_folder.hpp"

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

// Logs every call as "<item> <value>", in the order of the calls.
class RecordingReceiver : public SettingsReceiver {
 public:
  std::vector<std::string> calls;

  void storedTop(std::int32_t value) override { log("top", std::to_string(value)); }
  void storedLeft(std::int32_t value) override { log("left", std::to_string(value)); }
  void gross(const std::string& text) override { log("gross", text); }
  void other(const std::string& text) override { log("other", text); }
  void dependents(const std::string& text) override { log("dependents", text); }
  void status(std::int32_t index) override { log("status", std::to_string(index)); }
  void period(std::int32_t index) override { log("period", std::to_string(index)); }
  void ssRate(const std::string& text) override { log("ssRate", text); }

 private:
  void log(const std::string& item, const std::string& value) {
    calls.push_back(item + " " + value);
  }
};

// The eight calls a complete load of `items` makes.
inline std::vector<std::string> callsFor(const SettingsItems& items) {
  return {"top " + std::to_string(items.top),
          "left " + std::to_string(items.left),
          "gross " + items.gross,
          "other " + items.other,
          "dependents " + items.dependents,
          "status " + std::to_string(items.status),
          "period " + std::to_string(items.period),
          "ssRate " + items.ssRate};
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

// Makes a folder the working directory for the life of the object.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  ~ScopedWorkingDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

}  // namespace payroll::test
