#include "settings/durable_file_posix.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace payroll::detail {

namespace fs = std::filesystem;

namespace {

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

// The file a load reads, over a descriptor that stays open until the load ends.
class DescriptorFile final : public ReadableFile {
 public:
  DescriptorFile(const FileOps& ops, int fd, std::uint64_t size)
      : ops_(ops), fd_(fd), size_(size) {}

  std::size_t read(char* buffer, std::size_t size) override {
    ssize_t count;
    do {
      count = ops_.read(fd_, buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) throwErrno();
    return static_cast<std::size_t>(count);
  }
  std::uint64_t size() const override { return size_; }

 private:
  const FileOps& ops_;
  int fd_;
  std::uint64_t size_;
};

constexpr std::string_view NameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SuffixLength = 6;
// Between the file's name and the six random characters of a temporary file's name. It
// keeps names a user may give a file, such as "Payroll.fig.backup", apart from the save's.
constexpr std::string_view TemporaryInfix = ".saving-";
constexpr int NameAttempts = 100;
// A save tries the folder's lock this many times, this far apart, and then goes on without
// it: 100 ms at most.
constexpr int LockAttempts = 6;
constexpr useconds_t LockRetryMicroseconds = 20000;
// A rewrite in place waits this many times as long for another save of the same user that
// rewrites the same file: 5 s, far longer than any save takes.
constexpr int LockWaitAttempts = 250;
// The old bytes an in-place rewrite keeps to write back after a failure: all of a file up
// to this size, and of a larger one the part the new bytes overwrite.
constexpr std::uint64_t MaxKeptBytes = 16 * 1024 * 1024;
constexpr std::size_t CopyChunkBytes = 64 * 1024;
// As many symbolic links as the kernel follows in one path before it gives up (ELOOP).
constexpr int MaxLinks = 40;

// The code of a full disk or quota (ENOSPC, EDQUOT).
const int DiskFull = ioErrorCode(ENOSPC);

bool notPermitted(int errnoValue) {
  return errnoValue == EACCES || errnoValue == EPERM;
}

fs::path folderOf(const fs::path& file) {
  const fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// Six letters or digits, drawn from splitmix64 so that successive names differ.
class NameSource {
 public:
  NameSource()
      : state_(static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<std::uint64_t>(std::random_device{}()) << 32)) {}

  std::string next(const std::string& target) {
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t bits = state_;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
    bits ^= bits >> 31;
    std::string name = target + std::string(TemporaryInfix);
    for (std::size_t i = 0; i < SuffixLength; ++i) {
      name += NameAlphabet[static_cast<std::size_t>(bits % NameAlphabet.size())];
      bits /= NameAlphabet.size();
    }
    return name;
  }

 private:
  std::uint64_t state_;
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

// Up to `limit` bytes from the descriptor's position on, fewer at the end of the file.
std::string readUpTo(const FileOps& ops, int fd, std::uint64_t limit) {
  std::string bytes;
  char chunk[16 * 1024];
  while (bytes.size() < limit) {
    const ssize_t count = ops.read(
        fd, chunk,
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit - bytes.size())));
    if (count < 0) {
      if (errno == EINTR) continue;
      throwErrno();
    }
    if (count == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
  return bytes;
}

// Copies `size` bytes from `from` to `to`, both at offset 0, through a buffer of 64 KiB, and
// leaves a hole in `to` wherever `from` has one (SEEK_DATA and SEEK_HOLE; a file system
// without them reports the whole file as data). A sparse file costs no more to copy than the
// data it holds. Ends early where `from` ends early.
void copyKeepingHoles(const FileOps& ops, int from, int to, std::uint64_t size) {
  std::vector<char> chunk(CopyChunkBytes);
  off_t offset = 0;
  const auto end = static_cast<off_t>(size);
  while (offset < end) {
    off_t data = ops.lseek(from, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      data = offset;
    }
    off_t hole = ops.lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    if (ops.lseek(from, data, SEEK_SET) < 0 || ops.lseek(to, data, SEEK_SET) < 0) throwErrno();
    for (off_t at = data; at < hole;) {
      const ssize_t count = ops.read(
          from, chunk.data(),
          static_cast<std::size_t>(std::min<off_t>(hole - at, static_cast<off_t>(chunk.size()))));
      if (count < 0) {
        if (errno == EINTR) continue;
        throwErrno();
      }
      if (count == 0) return;
      writeAll(ops, to, std::string_view(chunk.data(), static_cast<std::size_t>(count)));
      at += count;
    }
    offset = hole;
  }
  // A hole at the end has no data to write: the length makes it.
  if (ops.ftruncate(to, end) != 0) throwErrno();
}

// The folder a save writes in. Its descriptor flushes the folder after the rename, and is
// the lock that tells a save in progress from what a killed save left: a save holds it
// shared for as long as a temporary file of its own has a name, and leftovers are removed
// only under the exclusive lock, which no save in progress lets through. Without a
// descriptor (a folder that may be written but not read) or a lock (a network file system
// that has no locks on folders) the save goes ahead unlocked and nothing is removed.
class Folder {
 public:
  Folder(const FileOps& ops, fs::path path) : ops_(ops), path_(std::move(path)) {
    fd_ = ops_.open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    unlock();
    if (fd_ >= 0) ops_.close(fd_);
  }

  const fs::path& path() const { return path_; }
  fs::path entry(const std::string& name) const { return path_ / name; }

  // Never waits on the lock: any user who may read the folder can take it and keep it. A
  // removal of leftovers holds it for a moment, which a few short retries wait out; a lock
  // still held after them is taken as no lock at all, and the save goes on unlocked, as
  // where the folder has none. Nothing removes its temporary file meanwhile: a removal needs
  // the exclusive lock, and whoever holds that is not removing.
  void lockShared() {
    if (fd_ < 0 || locked_) return;
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
      if (attempt > 0) ::usleep(LockRetryMicroseconds);
      if (ops_.flock(fd_, LOCK_SH | LOCK_NB) == 0) {
        locked_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
    }
  }
  void unlock() {
    if (locked_) ops_.flock(fd_, LOCK_UN);
    locked_ = false;
  }

  // Removes the temporary files of this name that no save has in progress. Best effort.
  void removeLeftovers(const std::string& target) {
    if (fd_ < 0 || ops_.flock(fd_, LOCK_EX | LOCK_NB) != 0) return;
    std::vector<std::string> names;
    if (ops_.listFolder(path_.c_str(), names) == 0) {
      for (const std::string& name : names) {
        if (!isTemporaryName(name, target)) continue;
        const fs::path leftover = entry(name);
        struct stat info {};
        if (ops_.lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
          ops_.unlink(leftover.c_str());
        }
      }
    }
    ops_.flock(fd_, LOCK_UN);
  }

  // Makes the rename itself durable. Best effort: the new content is already safe on the
  // disk and in place, and some file systems do not support fsync on a folder.
  void sync() {
    if (fd_ >= 0) ops_.fsync(fd_);
  }

 private:
  const FileOps& ops_;
  fs::path path_;
  int fd_ = -1;
  bool locked_ = false;
};

// The temporary file a save writes before it replaces the settings file. Where the file
// system allows it the file has no name until it is complete (O_TMPFILE), so a save killed
// while writing leaves nothing behind; it is then linked under a temporary name just before
// the rename. Elsewhere it is created under that name. While it has a name the folder's
// shared lock is held. Unless committed, it is closed and removed when it goes out of scope,
// whatever step failed.
class TemporaryFile {
 public:
  TemporaryFile(const FileOps& ops, Folder& folder, std::string target)
      : ops_(ops), folder_(folder), target_(std::move(target)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ops_.close(fd_);
    if (named_) ops_.unlink(path_.c_str());
    folder_.unlock();
  }

  // Creates the empty file; false with errno set when it cannot be. The mode 0666 lets the
  // umask and a default ACL of the folder apply as they would to any newly created file.
  bool create() {
    // The name is made through /proc/self/fd; without /proc the file is named from the start.
    struct stat proc {};
    if (ops_.stat("/proc/self/fd", &proc) == 0) {
      fd_ = ops_.open(folder_.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) return true;
      // EISDIR from a kernel without O_TMPFILE, EOPNOTSUPP from a file system without it.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    folder_.lockShared();
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
      path_ = folder_.entry(names_.next(target_));
      fd_ = ops_.open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd_ >= 0) {
        named_ = true;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

  // Gives the complete file its temporary name; false with errno set when it cannot.
  bool name() {
    if (named_) return true;
    folder_.lockShared();
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
      path_ = folder_.entry(names_.next(target_));
      if (ops_.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        named_ = true;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // Closes the file, reporting a failure: some file systems report a failed write only here.
  void close() {
    const int fd = fd_;
    fd_ = -1;  // closed even when close fails, so never closed twice
    if (ops_.close(fd) != 0) throwErrno();
  }

  // After the rename the file is the settings file and must stay.
  void commit() {
    named_ = false;
    folder_.unlock();
  }

 private:
  const FileOps& ops_;
  Folder& folder_;
  std::string target_;
  NameSource names_;
  fs::path path_;
  int fd_ = -1;
  bool named_ = false;
};

// The file a save replaces: `path` itself, or the regular file that the symbolic link at
// `path` leads to when every link on the way and the target's folder belong to the user or
// to root. Anyone else's link is not followed: in a folder that others may write, it could
// lead the save to a file of the user's that is not the settings file.
fs::path fileToReplace(const FileOps& ops, const fs::path& path) {
  const uid_t user = ops.geteuid();
  const auto trusted = [user](uid_t owner) { return owner == user || owner == 0; };
  fs::path current = path;
  for (int links = 0; links <= MaxLinks; ++links) {
    struct stat info {};
    if (ops.lstat(current.c_str(), &info) != 0) return path;
    if (!S_ISLNK(info.st_mode)) {
      if (links == 0 || !S_ISREG(info.st_mode)) return path;
      struct stat folder {};
      if (ops.stat(folderOf(current).c_str(), &folder) != 0 || !trusted(folder.st_uid)) {
        return path;
      }
      return current;
    }
    if (!trusted(info.st_uid)) return path;
    std::string destination(PATH_MAX, '\0');
    const ssize_t length = ops.readlink(current.c_str(), destination.data(), destination.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= destination.size()) return path;
    destination.resize(static_cast<std::size_t>(length));
    const fs::path next(destination);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return path;
}

// Gives a new file the owner and mode of the file it stands for. The owner first: a change
// of owner clears the set-user-ID and set-group-ID bits, which the mode then restores. The
// owner is best effort: only a privileged process may give a file away, and a file owned by
// whoever saves it is the usual case, not a failure. The mode is set before any content is
// written, so that no one may read it who could not read the old file.
void copyOwnerAndMode(const FileOps& ops, int fd, const struct stat& old) {
  if (old.st_uid != ops.geteuid() || old.st_gid != ops.getegid()) {
    ops.fchown(fd, old.st_uid, old.st_gid);
  }
  if (ops.fchmod(fd, old.st_mode & 07777) != 0) throwErrno();
}

// Opens `file` with `flags` only if it is still the regular file `expected` (same device
// and inode): the type is checked on an O_PATH descriptor before the file is opened through
// it, so that nothing put in its place since is opened. -1 with errno set when it cannot be
// opened; IoError 5 when another file stands there now.
int openRegular(const FileOps& ops, const fs::path& file, int flags, const struct stat& expected) {
  const int checked = ops.open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (checked < 0) return -1;
  const ReadDescriptor checkedFile(ops, checked);
  struct stat info {};
  if (ops.fstat(checked, &info) != 0) return -1;
  if (!S_ISREG(info.st_mode) || info.st_dev != expected.st_dev || info.st_ino != expected.st_ino) {
    throw IoError(5);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(checked);
  const int fd = ops.open(self.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd >= 0 || errno != ENOENT) return fd;
  // Without /proc: by name again, with the same caveat as reopenForReading.
  return ops.open(file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
}

// Keeps the file open at `from` as the file at `copy`, with the owner and mode of `old`,
// replacing an older copy. On failure nothing of the new copy is left.
void writeCopy(const FileOps& ops, const fs::path& copy, int from, const struct stat& old) {
  ops.unlink(copy.c_str());
  const int fd = ops.open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throwErrno();
  bool open = true;
  try {
    copyOwnerAndMode(ops, fd, old);
    copyKeepingHoles(ops, from, fd, static_cast<std::uint64_t>(std::max<off_t>(old.st_size, 0)));
    if (ops.fsync(fd) != 0) throwErrno();
    open = false;
    if (ops.close(fd) != 0) throwErrno();
  } catch (...) {
    if (open) ops.close(fd);
    ops.unlink(copy.c_str());
    throw;
  }
}

fs::path badCopyOf(const fs::path& file) {
  fs::path copy = file;
  copy += ".bad";
  return copy;
}

// True when "<name>.bad" is a file (or folder) of another user that this one may not remove
// (a sticky folder): no copy can be kept under that name.
bool copyNameHeldByAnother(const FileOps& ops, const fs::path& copy) {
  struct stat info {};
  if (ops.lstat(copy.c_str(), &info) != 0 || info.st_uid == ops.geteuid()) return false;
  return ops.unlink(copy.c_str()) != 0;
}

// Keeps the file at `file`, which a load could not read to its end, as "<name>.bad". A
// file that can be read is copied, its holes kept as holes and through a buffer of a fixed
// size, so a copy costs little memory whatever the file's size; one that cannot (no read
// permission) is linked under the new name, which needs no read permission and keeps bytes
// and mode by being the same file. A file that cannot be read is never rewritten in place,
// so the link is never changed by a later save.
//
// Where another user's file holds the name and may not be removed, the save goes on
// without the copy: refusing would stop every save for as long as that file stands, and
// lose all that each session typed, where going on loses only the part of the old file
// that its loads reported they could not read.
void keepBadCopy(const FileOps& ops, const fs::path& file, const struct stat& old) {
  const fs::path copy = badCopyOf(file);
  if (copyNameHeldByAnother(ops, copy)) return;
  const int fd = openRegular(ops, file, O_RDONLY, old);
  if (fd >= 0) {
    try {
      writeCopy(ops, copy, fd, old);
    } catch (...) {
      ops.close(fd);
      throw;
    }
    ops.close(fd);
    return;
  }
  if (errno != EACCES) throwErrno();
  ops.unlink(copy.c_str());
  if (ops.linkat(AT_FDCWD, file.c_str(), AT_FDCWD, copy.c_str(), 0) != 0) throwErrno();
}

// What an in-place rewrite keeps of the old file to write back: its first bytes and its
// length.
struct KeptBytes {
  std::string head;
  std::uint64_t size = 0;
};

// Writes the kept bytes back into the file at `fd`, in the order of the rewrite (the bytes
// at offset 0 first, then the length), so that a kill meanwhile still leaves a file that
// loads as the old one. Best effort: it runs after a step of the rewrite failed, whose error
// is the one reported.
void restore(const FileOps& ops, int fd, const KeptBytes& previous) {
  try {
    if (ops.lseek(fd, 0, SEEK_SET) < 0) return;
    writeAll(ops, fd, previous.head);
    if (ops.ftruncate(fd, static_cast<off_t>(previous.size)) != 0) return;
    ops.fsync(fd);
  } catch (const IoError&) {
    // The first failure is reported.
  }
}

// Rewrites the regular file `file` in place, for a folder in which it cannot be replaced,
// so that a kill at any moment leaves a file that loads as the old settings or as the new:
// the new bytes are written over the old ones from offset 0 and flushed to the disk, and
// only then is the file cut to their length. Until the cut the file holds the eight new
// lines followed by the rest of the old bytes, which the load never reads; the file is never
// empty. The old bytes are read first and written back if any later step fails (all of
// them for a file of up to 16 MiB; of a larger one those the new bytes overwrite, its
// length kept). A file that cannot be read as well as written is refused, since its bytes
// could not be restored.
void rewriteInPlace(const FileOps& ops, const fs::path& file, const struct stat& old,
                    std::string_view content) {
  const int fd = openRegular(ops, file, O_RDWR, old);
  if (fd < 0) throwErrno();
  KeptBytes previous;
  bool written = false;
  try {
    struct stat now {};
    if (ops.fstat(fd, &now) != 0) throwErrno();
    previous.size = static_cast<std::uint64_t>(std::max<off_t>(now.st_size, 0));
    previous.head =
        readUpTo(ops, fd, previous.size <= MaxKeptBytes ? previous.size : content.size());
    written = true;
    if (ops.lseek(fd, 0, SEEK_SET) < 0) throwErrno();
    writeAll(ops, fd, content);
    if (ops.fsync(fd) != 0) throwErrno();
    if (previous.size > content.size()) {
      if (ops.ftruncate(fd, static_cast<off_t>(content.size())) != 0) throwErrno();
      if (ops.fsync(fd) != 0) throwErrno();
    }
  } catch (...) {
    if (written) restore(ops, fd, previous);
    ops.close(fd);
    throw;
  }
  if (ops.close(fd) == 0) return;
  const int error = errno;
  int again = -1;
  try {
    again = openRegular(ops, file, O_WRONLY, old);
  } catch (const IoError&) {
    // Another file stands there now; it is not written.
  }
  if (again >= 0) {
    restore(ops, again, previous);
    ops.close(again);
  }
  errno = error;
  throwErrno();
}

// The lock that puts the in-place rewrites of one file by one user in a row. A rewrite
// writes the new bytes and then cuts the file to their length; two of them at once could
// cut the longer one's text to the shorter one's length. The file itself is no place for
// the lock: it may be anyone's to open (a 0666 file in another user's folder), and a lock
// that another user can hold would make every save wait or go unordered. The lock is a
// file named after the settings file's device and inode, in a folder that only the user
// (and root) may write: /run/user/<uid>, where the system keeps one for the user, or else
// /tmp/payroll-<uid>, made for the user with mode 0700 and used only while it is the user's
// own and no one else may write in it. Both are found from the user's id alone, so that
// every window of the user, whatever its environment, takes the same lock. The lock file
// is removed when the rewrite is done; a save that was waiting for a removed lock file
// opens the new one. Where no such folder or lock can be had (no /tmp, a file system
// without locks) the rewrite goes ahead unlocked, as it would have without the lock.
class RewriteLock {
 public:
  // Takes the lock for the file `file` describes, waiting for the user's other saves of it
  // (at most LockWaitAttempts times LockRetryMicroseconds). Throws IoError when the lock is
  // still held after that, so that a rewrite never runs beside another one.
  RewriteLock(const FileOps& ops, const struct stat& file) : ops_(ops) {
    const std::optional<fs::path> folder = privateFolder();
    if (!folder) return;
    path_ = *folder / ("payroll-settings-" + std::to_string(file.st_dev) + "-" +
                       std::to_string(file.st_ino) + ".lock");
    for (int attempt = 0; attempt < LockWaitAttempts; ++attempt) {
      const int fd =
          ops_.open(path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
      if (fd < 0) return;
      if (ops_.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ops_.close(fd);
        if (error != EWOULDBLOCK && error != EINTR) return;
        ::usleep(LockRetryMicroseconds);
        continue;
      }
      // The save that held it may have removed the file since this one opened it; only the
      // file under the name counts.
      struct stat held {};
      struct stat named {};
      if (ops_.fstat(fd, &held) == 0 && ops_.lstat(path_.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        fd_ = fd;
        return;
      }
      ops_.close(fd);
    }
    throw IoError(ioErrorCode(EWOULDBLOCK));
  }
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;
  // Removed before it is let go, so that a save that takes it next sees it is gone.
  ~RewriteLock() {
    if (fd_ < 0) return;
    ops_.unlink(path_.c_str());
    ops_.close(fd_);
  }

 private:
  // A folder of the user's own that no one else may write in, nor rename or remove (its
  // parent is root's, or sticky); none when there is none to be had.
  std::optional<fs::path> privateFolder() const {
    const uid_t user = ops_.geteuid();
    const auto usable = [&](const fs::path& folder) {
      struct stat info {};
      return ops_.lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
             info.st_uid == user && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    const fs::path runtime = "/run/user/" + std::to_string(user);
    if (usable(runtime)) return runtime;
    const fs::path temporary = "/tmp/payroll-" + std::to_string(user);
    if (ops_.mkdir(temporary.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (usable(temporary)) return temporary;
    return std::nullopt;
  }

  const FileOps& ops_;
  fs::path path_;
  int fd_ = -1;
};

// Writes `content` to a temporary file in `folder` and renames it over `file`. Returns 0,
// or the errno value (EACCES or EPERM) when the folder does not let the file be added or
// the old one be replaced; throws for every other failure. Nothing of the temporary file is
// left either way.
int replaceWithTemporary(const FileOps& ops, Folder& folder, const fs::path& file,
                         std::string_view content, const struct stat* old) {
  TemporaryFile temporary(ops, folder, file.filename().string());
  if (!temporary.create()) {
    if (notPermitted(errno)) return errno;
    throwErrno();
  }
  if (old != nullptr) copyOwnerAndMode(ops, temporary.fd(), *old);
  writeAll(ops, temporary.fd(), content);
  if (ops.fsync(temporary.fd()) != 0) throwErrno();
  if (!temporary.name()) {
    if (notPermitted(errno)) return errno;
    throwErrno();
  }
  temporary.close();
  // A folder standing at `file` makes this fail (EISDIR), and it stays as it was. A sticky
  // folder refuses to replace a file of another owner (EPERM).
  if (ops.rename(temporary.path().c_str(), file.c_str()) != 0) {
    if (notPermitted(errno)) return errno;
    throwErrno();
  }
  temporary.commit();
  return 0;
}

// Opens the file that the O_PATH descriptor `checked` stands for, for reading, through that
// descriptor, so that what is opened is the regular file whose type was checked and not
// whatever has been put at `path` since. Without /proc the path is opened again and must
// still be the same file; a device put there in between would then be opened, which only
// someone who may write the folder could do.
int reopenForReading(const FileOps& ops, int checked, const fs::path& path,
                     const struct stat& info) {
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const std::string self = "/proc/self/fd/" + std::to_string(checked);
  int fd = ops.open(self.c_str(), flags, 0);
  if (fd >= 0) return fd;
  if (errno != ENOENT) throwErrno();
  fd = ops.open(path.c_str(), flags, 0);
  if (fd < 0) throwErrno();
  struct stat opened {};
  if (ops.fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
    ops.close(fd);
    throw IoError(ioErrorCode(ESTALE));
  }
  return fd;
}

}  // namespace

bool isTemporaryName(const std::string& name, const std::string& target) {
  const std::size_t prefix = target.size() + TemporaryInfix.size();
  if (name.size() != prefix + SuffixLength || name.compare(0, target.size(), target) != 0 ||
      name.compare(target.size(), TemporaryInfix.size(), TemporaryInfix) != 0) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                     [](char c) { return NameAlphabet.find(c) != std::string_view::npos; });
}

bool PosixFiles::readFile(const fs::path& path,
                          const std::function<void(ReadableFile& file)>& reader,
                          UnreadFile* unread) {
  const FileOps& ops = ops_;
  if (unread != nullptr) unread->clear();
  // O_PATH opens nothing for reading: the type is checked before anything is, so that a
  // device or a FIFO of that name is never opened.
  const int checked = ops.open(path.c_str(), O_PATH | O_CLOEXEC, 0);
  if (checked < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throwErrno();
  }
  const ReadDescriptor checkedFile(ops, checked);
  struct stat info {};
  if (ops.fstat(checked, &info) != 0) throwErrno();
  if (!S_ISREG(info.st_mode)) return false;

  try {
    const ReadDescriptor file(ops, reopenForReading(ops, checked, path, info));
    DescriptorFile readable(ops, file.get(),
                            static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)));
    reader(readable);
  } catch (...) {
    if (unread != nullptr) {
      unread->set(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
    }
    throw;
  }
  return true;
}

void PosixFiles::replace(const fs::path& path, std::string_view content, UnreadFile* unread) {
  const FileOps& ops = ops_;
  const fs::path file = fileToReplace(ops, path);
  // A link still standing at `file` is one that is not followed: it is replaced like a
  // missing file, by a new file of the user's own with the permissions of any new file, and
  // nothing of its target (owner, mode, write permission) counts.
  struct stat old {};
  const bool replacing = ops.lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // A settings file without write permission is kept as it is, exactly as writing it in
  // place would be refused: the rename below needs only the folder's permission and would
  // otherwise replace a file its owner made read-only. Root may write any file but still
  // keeps one that has no write bit at all.
  if (replacing &&
      ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ops.access(file.c_str(), W_OK) != 0)) {
    throw IoError(5);
  }

  Folder folder(ops, folderOf(file));
  folder.removeLeftovers(file.filename().string());

  // What the load could not apply is kept before the file is replaced. A link that is not
  // followed is replaced itself, and the file it leads to stays as it is.
  const bool keepBad =
      replacing && unread != nullptr &&
      unread->is(static_cast<std::uint64_t>(old.st_dev), static_cast<std::uint64_t>(old.st_ino));
  if (keepBad) keepBadCopy(ops, file, old);

  // Why the file is rewritten in place, if it is: a folder that refuses the temporary file
  // or the rename, or a full disk (or quota) that takes no new file but may still take the
  // new text in the old file's own blocks when it is no longer than the old file, so that
  // the session's inputs are kept. Where the rewrite fails too, the full disk is reported.
  int denied = 0;
  std::optional<IoError> fullDisk;
  try {
    denied = replaceWithTemporary(ops, folder, file, content, replacing ? &old : nullptr);
  } catch (const IoError& error) {
    if (error.code() != DiskFull || !replacing ||
        content.size() > static_cast<std::uint64_t>(std::max<off_t>(old.st_size, 0))) {
      throw;
    }
    fullDisk = error;
  }
  if (denied != 0 || fullDisk) {
    // Only a regular file can be rewritten; a link that is not followed is not written
    // through.
    if (!replacing) throw IoError(ioErrorCode(denied));
    try {
      const RewriteLock lock(ops, old);
      rewriteInPlace(ops, file, old, content);
    } catch (const IoError&) {
      if (fullDisk) throw *fullDisk;
      throw;
    }
  }
  folder.sync();
  if (unread != nullptr) unread->clear();
}

}  // namespace payroll::detail

namespace payroll {

DurableFiles& platformFiles() {
  static detail::PosixFiles files;
  return files;
}

}  // namespace payroll
