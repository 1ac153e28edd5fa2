#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace payroll {

// A file error. `code()` is the platform-style error code: 5 for access denied,
// 112 for a full disk, otherwise the code of the failing operation.
class IoError : public std::runtime_error {
 public:
  IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // "File access denied" for code 5, otherwise "I/O error <code>".
  explicit IoError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// The eight items of the settings file, in file order.
struct SettingsItems {
  std::int32_t top = 20;
  std::int32_t left = 20;
  std::string gross = "0.00";
  std::string other = "0.00";
  std::string dependents = "1";
  std::int32_t status = 0;
  std::int32_t period = 0;
  std::string ssRate = "6.2";

  bool operator==(const SettingsItems&) const = default;
};

// Receives the items of a load one at a time, in file order, as soon as each is read,
// so that what was read before a bad item stays applied.
class SettingsReceiver {
 public:
  virtual ~SettingsReceiver() = default;
  virtual void storedTop(std::int32_t value) = 0;
  virtual void storedLeft(std::int32_t value) = 0;
  virtual void gross(const std::string& text) = 0;
  virtual void other(const std::string& text) = 0;
  virtual void dependents(const std::string& text) = 0;
  virtual void status(std::int32_t index) = 0;
  virtual void period(std::int32_t index) = 0;
  virtual void ssRate(const std::string& text) = 0;
};

// Reads the settings file at `path` (a bare "Payroll.fig" names the working directory's).
// Returns false, calling nothing, when there is no such file or it is not a regular file
// (a folder, a FIFO, a device). Otherwise reads the eight items in order and hands each to
// `receiver`; items beyond the end of a short file are empty texts and zero integers.
// Throws IoError "Invalid numeric input" (code 106) at the first integer item that cannot
// be read, or an IoError for a file that cannot be opened or read. The file is closed on
// every path.
bool readSettingsFile(const std::filesystem::path& path, SettingsReceiver& receiver);

// Convenience over readSettingsFile: stores each item read into `items`; items not
// reached keep their values.
bool readSettingsFile(const std::filesystem::path& path, SettingsItems& items);

// The eight lines of the file, each ended by CR LF: integers in plain decimal, texts byte
// for byte.
std::string settingsText(const SettingsItems& items);

// Replaces the file at `path` with the eight lines of `items`. The new content goes to a
// temporary file in the same folder, is flushed to the disk and renamed over the old
// file, keeping its permissions; on any failure the previous file stays exactly as it
// was, the temporary file is removed and an IoError is thrown.
void writeSettingsFile(const std::filesystem::path& path, const SettingsItems& items);

}  // namespace payroll
