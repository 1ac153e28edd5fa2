#pragma once

#include <stdexcept>
#include <string>

namespace payroll {

// A file error, on any platform: of the settings file, of any file saved durably, and of
// payroll-calc's input and output. `code()` is the platform-style error code the window
// reports: 5 for access denied, 112 for a full disk, 106 for a number that cannot be read,
// otherwise the code of the failing operation; 0 for an error whose message says all
// (payroll-calc's, which carry the system's own message).
class IoError : public std::runtime_error {
 public:
  // The codes every platform reports alike.
  static constexpr int AccessDenied = 5;
  static constexpr int DiskFull = 112;

  IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  explicit IoError(const std::string& message) : IoError(0, message) {}
  // "File access denied" for code 5, otherwise "I/O error <code>".
  explicit IoError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace payroll
