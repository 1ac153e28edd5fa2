#pragma once

#include <stdexcept>
#include <string>

namespace payroll {

// A file error of the settings file, on any platform. `code()` is the platform-style error
// code the window reports: 5 for access denied, 112 for a full disk, 106 for a number that
// cannot be read, otherwise the code of the failing operation.
class IoError : public std::runtime_error {
 public:
  IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // "File access denied" for code 5, otherwise "I/O error <code>".
  explicit IoError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace payroll
