#include "settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "file_ops.hpp"

namespace payroll {

IoError::IoError(int code)
    : IoError(code, code == 5 ? std::string("File access denied")
                              : "I/O error " + std::to_string(code)) {}

namespace detail {

FileOps systemFileOps() {
  FileOps ops;
  ops.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
  ops.fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
  ops.stat = [](const char* path, struct stat* info) { return ::stat(path, info); };
  ops.read = [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); };
  ops.write = [](int fd, const void* buffer, std::size_t size) {
    return ::write(fd, buffer, size);
  };
  ops.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
  ops.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  ops.fsync = [](int fd) { return ::fsync(fd); };
  ops.close = [](int fd) { return ::close(fd); };
  ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
  ops.unlink = [](const char* path) { return ::unlink(path); };
  return ops;
}

// The codes follow the platform the settings file comes from, so that the window reports
// the messages its users know:
//   EACCES, EPERM, EROFS, EISDIR -> 5 "File access denied" (a file or folder that may not
//                                   be written; a folder standing where the file should be)
//   ENOSPC, EDQUOT               -> 112 (disk full)
//   ENOENT                       -> 2 (file not found)
//   ENOTDIR                      -> 3 (path not found)
//   anything else                -> 1000 + errno, for example 1005 for EIO.
// The other errors are offset by 1000 rather than 100 because 100 + errno would collide
// with codes that mean something else here: 106 is "Invalid numeric input" (ENXIO is 6)
// and 112 is a full disk (ENOMEM is 12).
int ioErrorCode(int errnoValue) {
  switch (errnoValue) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case ENOSPC:
    case EDQUOT:
      return 112;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    default:
      return 1000 + errnoValue;
  }
}

namespace {

constexpr int kInvalidNumericInput = 106;
constexpr std::size_t kMaxTokenBytes = 32;
constexpr std::size_t kMaxBufferBytes = 64 * 1024;

[[noreturn]] void throwErrno() {
  throw IoError(ioErrorCode(errno));
}

// Closes a descriptor when it goes out of scope. Used for files only read: a failing close
// of such a file loses nothing, so its result is not looked at.
class ReadDescriptor {
 public:
  ReadDescriptor(const FileOps& ops, int fd) : ops_(ops), fd_(fd) {}
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  ~ReadDescriptor() { ops_.close(fd_); }
  int get() const { return fd_; }

 private:
  const FileOps& ops_;
  int fd_;
};

// Decimal with an optional sign within the signed 32-bit range, or unsigned hexadecimal
// introduced by "$", "x", "X", "0x" or "0X" whose value fits 32 bits and is taken as the bit
// pattern of the result ("$FFFFFFFF" is -1). Leading zeros count toward neither limit.
std::optional<std::int32_t> parseInteger(std::string_view token) {
  std::string_view digits = token;
  bool hex = false;
  if (!digits.empty() && (digits[0] == '$' || digits[0] == 'x' || digits[0] == 'X')) {
    hex = true;
    digits.remove_prefix(1);
  } else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    hex = true;
    digits.remove_prefix(2);
  }
  if (hex) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars would also take a leading minus sign; hexadecimal is unsigned.
    if (digits[0] == '-' || error != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
  }

  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // The magnitude is gathered in 64 bits and stops growing once past the 32-bit range, so a
  // token of 32 digits cannot overflow it.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (c - '0');
  }
  if (negative) magnitude = -magnitude;
  if (magnitude < -kLimit || magnitude >= kLimit) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

// Buffered reading of the items. The buffer is no larger than the file (and at most
// 64 KiB); a text item grows with its own line only, and reading stops after the last item
// whatever follows it.
class ItemReader {
 public:
  ItemReader(const FileOps& ops, int fd, std::size_t bufferSize)
      : ops_(ops), fd_(fd), buffer_(bufferSize) {}

  // Bytes 0 to 32 (blanks, tabs, line breaks) before the number are skipped, so blank lines
  // before a number do not shift it. The number is up to 32 bytes above 32; the rest of its
  // line is skipped. At the end of the file the number is 0.
  std::int32_t integer() {
    int byte = peek();
    while (byte >= 0 && byte <= 32) {
      ++position_;
      byte = peek();
    }
    if (byte < 0) return 0;
    char token[kMaxTokenBytes];
    std::size_t length = 0;
    while (length < kMaxTokenBytes && byte > 32) {
      token[length++] = static_cast<char>(byte);
      ++position_;
      byte = peek();
    }
    skipLine();
    const std::optional<std::int32_t> value = parseInteger(std::string_view(token, length));
    if (!value) throw IoError(kInvalidNumericInput, "Invalid numeric input");
    return *value;
  }

  // Every byte up to the line feed that ends the line, which is consumed. A carriage return
  // is never part of a text: before the line feed it is the other half of the line end, and
  // on its own it is dropped while the line goes on. At the end of the file the text is what
  // was read so far, possibly empty.
  std::string text() {
    std::string result;
    while (available()) {
      const char* begin = buffer_.data() + position_;
      const char* end = buffer_.data() + filled_;
      const auto* lineFeed =
          static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
      const char* stop = lineFeed != nullptr ? lineFeed : end;
      appendWithoutCarriageReturns(result, begin, stop);
      position_ = static_cast<std::size_t>(stop - buffer_.data());
      if (lineFeed != nullptr) {
        ++position_;
        break;
      }
    }
    return result;
  }

 private:
  static void appendWithoutCarriageReturns(std::string& to, const char* begin, const char* end) {
    while (begin != end) {
      const auto* carriageReturn =
          static_cast<const char*>(std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)));
      const char* stop = carriageReturn != nullptr ? carriageReturn : end;
      to.append(begin, stop);
      begin = carriageReturn != nullptr ? carriageReturn + 1 : end;
    }
  }

  void skipLine() {
    while (available()) {
      const char* begin = buffer_.data() + position_;
      const auto* lineFeed =
          static_cast<const char*>(std::memchr(begin, '\n', filled_ - position_));
      if (lineFeed != nullptr) {
        position_ = static_cast<std::size_t>(lineFeed - buffer_.data()) + 1;
        return;
      }
      position_ = filled_;
    }
  }

  // The next byte (0 to 255) without consuming it, or -1 at the end of the file.
  int peek() {
    if (!available()) return -1;
    return static_cast<unsigned char>(buffer_[position_]);
  }

  // True when unread bytes are in the buffer, refilling it when it is used up.
  bool available() {
    if (position_ < filled_) return true;
    if (atEnd_) return false;
    ssize_t count;
    do {
      count = ops_.read(fd_, buffer_.data(), buffer_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) throwErrno();
    position_ = 0;
    filled_ = static_cast<std::size_t>(count);
    atEnd_ = count == 0;
    return !atEnd_;
  }

  const FileOps& ops_;
  int fd_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool atEnd_ = false;
};

// Stores each item received; the convenience form of readSettingsFile.
class ItemsReceiver : public SettingsReceiver {
 public:
  explicit ItemsReceiver(SettingsItems& items) : items_(items) {}
  void storedTop(std::int32_t value) override { items_.top = value; }
  void storedLeft(std::int32_t value) override { items_.left = value; }
  void gross(const std::string& text) override { items_.gross = text; }
  void other(const std::string& text) override { items_.other = text; }
  void dependents(const std::string& text) override { items_.dependents = text; }
  void status(std::int32_t index) override { items_.status = index; }
  void period(std::int32_t index) override { items_.period = index; }
  void ssRate(const std::string& text) override { items_.ssRate = text; }

 private:
  SettingsItems& items_;
};

// The temporary file a save writes before it replaces the settings file. Unless committed,
// it is closed and removed when it goes out of scope, whatever step failed.
class TemporaryFile {
 public:
  // Creates an empty file named after `target` with a unique suffix, in the same folder so
  // that the final rename stays within one file system. The mode 0666 lets the umask and a
  // default ACL of the folder apply as they would to any newly created file.
  TemporaryFile(const FileOps& ops, const std::filesystem::path& target) : ops_(ops) {
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32);
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on "." + text.
      path_ = target;
      path_ += '.';
      path_ += randomSuffix(seed);
      fd_ = ops_.open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST) throwErrno();
    }
    throwErrno();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ops_.close(fd_);
    if (!committed_) ops_.unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Closes the file, reporting a failure: some file systems report a failed write only here.
  void close() {
    const int fd = fd_;
    fd_ = -1;  // closed even when close fails, so never closed twice
    if (ops_.close(fd) != 0) throwErrno();
  }

  // After the rename the file is the settings file and must stay.
  void commit() { committed_ = true; }

 private:
  // Six letters or digits, drawn from splitmix64 so that successive attempts differ.
  static std::string randomSuffix(std::uint64_t& state) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
    bits ^= bits >> 31;
    std::string suffix(6, 'X');
    for (char& c : suffix) {
      c = kAlphabet[bits % kAlphabet.size()];
      bits /= kAlphabet.size();
    }
    return suffix;
  }

  const FileOps& ops_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

void writeAll(const FileOps& ops, int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ops.write(fd, text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      throwErrno();
    }
    // A regular file reports a full disk as an error; a write that takes nothing without
    // one is taken as a full disk too rather than retried for ever.
    if (count == 0) throw IoError(ioErrorCode(ENOSPC));
    text.remove_prefix(static_cast<std::size_t>(count));
  }
}

// Makes the rename itself durable. Best effort: the new content is already safe on the disk
// and in place, and some file systems do not support fsync on a folder.
void syncFolder(const FileOps& ops, const std::filesystem::path& folder) {
  const int fd = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  ops.fsync(fd);
  ops.close(fd);
}

}  // namespace

bool readSettingsFile(const FileOps& ops, const std::filesystem::path& path,
                      SettingsReceiver& receiver) {
  // O_NONBLOCK so that a FIFO of that name does not wait for a writer before fstat rejects
  // it; for a regular file the flag changes nothing.
  const int fd = ops.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throwErrno();
  }
  const ReadDescriptor file(ops, fd);
  struct stat info {};
  if (ops.fstat(file.get(), &info) != 0) throwErrno();
  if (!S_ISREG(info.st_mode)) return false;

  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 1));
  ItemReader in(ops, file.get(),
                static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxBufferBytes)));
  receiver.storedTop(in.integer());
  receiver.storedLeft(in.integer());
  receiver.gross(in.text());
  receiver.other(in.text());
  receiver.dependents(in.text());
  receiver.status(in.integer());
  receiver.period(in.integer());
  receiver.ssRate(in.text());
  return true;
}

void writeSettingsFile(const FileOps& ops, const std::filesystem::path& path,
                       const SettingsItems& items) {
  const std::string content = settingsText(items);
  struct stat old {};
  const bool replacing = ops.stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // A settings file without write permission is kept as it is, exactly as writing it in
  // place would be refused: the rename below needs only the folder's permission and would
  // otherwise replace a file its owner made read-only. Root may write any file but still
  // keeps one that has no write bit at all.
  if (replacing && ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                    ::access(path.c_str(), W_OK) != 0)) {
    throw IoError(5);
  }

  TemporaryFile temporary(ops, path);
  if (replacing) {
    // Owner first: a change of owner clears the set-user-ID and set-group-ID bits, which the
    // mode then restores. Best effort: only a privileged process may give a file away, and
    // a file owned by whoever saves it is the usual case, not a failure.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      ops.fchown(temporary.fd(), old.st_uid, old.st_gid);
    }
    // Before the content is written, so that no one may read it who could not read the old.
    if (ops.fchmod(temporary.fd(), old.st_mode & 07777) != 0) throwErrno();
  }
  writeAll(ops, temporary.fd(), content);
  if (ops.fsync(temporary.fd()) != 0) throwErrno();
  temporary.close();
  // A folder standing at `path` makes this fail (EISDIR), and it stays as it was.
  if (ops.rename(temporary.path().c_str(), path.c_str()) != 0) throwErrno();
  temporary.commit();

  const std::filesystem::path folder = path.parent_path();
  syncFolder(ops, folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace detail

bool readSettingsFile(const std::filesystem::path& path, SettingsReceiver& receiver) {
  return detail::readSettingsFile(detail::systemFileOps(), path, receiver);
}

bool readSettingsFile(const std::filesystem::path& path, SettingsItems& items) {
  detail::ItemsReceiver receiver(items);
  return readSettingsFile(path, receiver);
}

std::string settingsText(const SettingsItems& items) {
  std::string text;
  const auto integerLine = [&text](std::int32_t value) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end);
    text += "\r\n";
  };
  const auto textLine = [&text](const std::string& value) {
    text += value;
    text += "\r\n";
  };
  integerLine(items.top);
  integerLine(items.left);
  textLine(items.gross);
  textLine(items.other);
  textLine(items.dependents);
  integerLine(items.status);
  integerLine(items.period);
  textLine(items.ssRate);
  return text;
}

void writeSettingsFile(const std::filesystem::path& path, const SettingsItems& items) {
  detail::writeSettingsFile(detail::systemFileOps(), path, items);
}

}  // namespace payroll
