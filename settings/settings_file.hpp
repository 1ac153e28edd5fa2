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

// What a load leaves for the save after it: which file, if any, the load could not read to
// its end (it could not be opened or read, or an integer item could not be read), so that
// the first save that would replace that same file keeps a copy of it first. Files are
// told apart by device and inode, so a file another program has replaced meanwhile is not
// taken for the one that failed.
class UnreadFile {
 public:
  bool empty() const { return !set_; }
  bool is(std::uint64_t device, std::uint64_t inode) const {
    return set_ && device == device_ && inode == inode_;
  }
  void set(std::uint64_t device, std::uint64_t inode) {
    set_ = true;
    device_ = device;
    inode_ = inode;
  }
  void clear() { set_ = false; }

 private:
  bool set_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Reads the settings file at `path` (a bare "Payroll.fig" names the working directory's).
// Returns false, calling nothing, when there is no such file or it is not a regular file
// (a folder, a FIFO, a device); such a file is never opened for reading, its type is
// checked first. Otherwise reads the eight items in order and hands each to `receiver`;
// items beyond the end of a short file are empty texts and zero integers. Throws IoError
// "Invalid numeric input" (code 106) at the first integer item that cannot be read, or an
// IoError for a file that cannot be opened or read. The file is closed on every path.
bool readSettingsFile(const std::filesystem::path& path, SettingsReceiver& receiver);

// As above, and records in `unread` the file that the load could not read to its end, or
// clears it when the load read the whole file or found none.
bool readSettingsFile(const std::filesystem::path& path, SettingsReceiver& receiver,
                      UnreadFile& unread);

// Convenience over readSettingsFile: stores each item read into `items`; items not
// reached keep their values.
bool readSettingsFile(const std::filesystem::path& path, SettingsItems& items);

// The eight lines of the file, each ended by CR LF: integers in plain decimal, texts byte
// for byte.
std::string settingsText(const SettingsItems& items);

// Replaces the file at `path` with the eight lines of `items`, keeping its permissions and
// owner. A file without write permission is refused (code 5) and kept.
// - The new content goes to a temporary file in the same folder (unnamed until it is
//   complete where the file system allows), is flushed to the disk and renamed over the
//   old file. Temporary files that killed saves left behind are removed first; one that
//   another save still has in progress is never touched.
// - Where no file can be added to the folder or the old one may not be replaced (a folder
//   the user cannot write, a sticky folder), the file is rewritten in place: the old bytes
//   are kept in memory and written back if any step fails.
// - A symbolic link is followed, and its target replaced in the target's own folder, when
//   every link on the way and the target's folder belong to the user or to root and the
//   target is a regular file; otherwise the link itself is replaced.
// On any failure the previous file stays exactly as it was, no temporary file is left and
// an IoError is thrown.
void writeSettingsFile(const std::filesystem::path& path, const SettingsItems& items);

// As above; when `unread` names the file about to be replaced, the file is first kept as
// "<name>.bad" beside it (replacing an older one) with its bytes and mode, and the save
// fails if that copy cannot be made. A successful save clears `unread`.
void writeSettingsFile(const std::filesystem::path& path, const SettingsItems& items,
                       UnreadFile& unread);

}  // namespace payroll
