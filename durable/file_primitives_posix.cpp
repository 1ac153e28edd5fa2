// The durable file's primitives on POSIX (file_primitives.hpp says what each does), every
// system call made through a FileOps table.

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "durable/durable_file_posix.hpp"

namespace payroll::detail {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno() {
  throw IoError(ioErrorCode(errno));
}

// A save tries the folder's lock this many times, this far apart, and then goes on without
// it: 100 ms at most.
constexpr int LockAttempts = 6;
constexpr useconds_t LockRetryMicroseconds = 20000;
// A rewrite in place waits this many times as long for another save of the same user that
// rewrites the same file: 5 s, far longer than any save takes.
constexpr int LockWaitAttempts = 250;
// As many symbolic links as the kernel follows in one path before it gives up (ELOOP).
constexpr int MaxLinks = 40;

// The outcome of a call that failed with errno: Exists for EEXIST, Refused where the
// folder or the file does not let it be done (EACCES, EPERM).
Outcome failedWith(int errnoValue) {
  const int code = ioErrorCode(errnoValue);
  if (errnoValue == EEXIST) return Outcome::failure(Outcome::Exists, code);
  if (errnoValue == EACCES || errnoValue == EPERM) return Outcome::failure(Outcome::Refused, code);
  return Outcome::failure(Outcome::Failed, code);
}

std::string selfPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

FileFacts factsFrom(const struct stat& info) {
  FileFacts facts;
  facts.type = S_ISREG(info.st_mode)   ? FileFacts::Type::Regular
               : S_ISDIR(info.st_mode) ? FileFacts::Type::Folder
               : S_ISLNK(info.st_mode) ? FileFacts::Type::Link
                                       : FileFacts::Type::Other;
  facts.device = static_cast<std::uint64_t>(info.st_dev);
  facts.index = static_cast<std::uint64_t>(info.st_ino);
  facts.size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  facts.mode = static_cast<std::uint32_t>(info.st_mode);
  facts.owner = static_cast<std::uint32_t>(info.st_uid);
  facts.group = static_cast<std::uint32_t>(info.st_gid);
  return facts;
}

// Closes a descriptor when it goes out of scope. Used for descriptors only looked at or
// read: a failing close of such a file loses nothing, so its result is not looked at.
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

class DescriptorFile final : public OpenFile {
 public:
  DescriptorFile(const FileOps& ops, int fd, std::uint64_t size = 0)
      : ops_(ops), fd_(fd), size_(size) {}
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;
  ~DescriptorFile() override {
    if (fd_ >= 0) ops_.close(fd_);
  }

  int fd() const { return fd_; }

  std::size_t read(char* buffer, std::size_t size) override {
    ssize_t count;
    do {
      count = ops_.read(fd_, buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) throwErrno();
    return static_cast<std::size_t>(count);
  }
  std::uint64_t size() const override { return size_; }

  std::size_t write(const char* bytes, std::size_t size) override {
    ssize_t count;
    do {
      count = ops_.write(fd_, bytes, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) throwErrno();
    return static_cast<std::size_t>(count);
  }
  void seek(std::uint64_t offset) override {
    if (ops_.lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throwErrno();
  }
  void flush() override {
    if (ops_.fsync(fd_) != 0) throwErrno();
  }
  void cut(std::uint64_t length) override {
    if (ops_.ftruncate(fd_, static_cast<off_t>(length)) != 0) throwErrno();
  }
  std::uint64_t currentSize() override {
    struct stat now {};
    if (ops_.fstat(fd_, &now) != 0) throwErrno();
    return static_cast<std::uint64_t>(std::max<off_t>(now.st_size, 0));
  }
  // The owner first: a change of owner clears the set-user-ID and set-group-ID bits, which
  // the mode then restores. The owner is best effort: only a privileged process may give a
  // file away, and a file owned by whoever saves it is the usual case, not a failure.
  void takeOver(const FileFacts& old) override {
    const auto owner = static_cast<uid_t>(old.owner);
    const auto group = static_cast<gid_t>(old.group);
    if (owner != ops_.geteuid() || group != ops_.getegid()) ops_.fchown(fd_, owner, group);
    if (ops_.fchmod(fd_, static_cast<mode_t>(old.mode & 07777)) != 0) throwErrno();
  }
  // SEEK_DATA and SEEK_HOLE; a file system without them reports the whole file as data.
  bool nextData(std::uint64_t offset, std::uint64_t end, std::uint64_t& data,
                std::uint64_t& hole) override {
    off_t found = ops_.lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (found < 0) {
      if (errno == ENXIO) return false;  // only a hole is left
      found = static_cast<off_t>(offset);
    }
    const off_t after = ops_.lseek(fd_, found, SEEK_HOLE);
    data = static_cast<std::uint64_t>(found);
    hole = after < 0 || static_cast<std::uint64_t>(after) > end ? end
                                                                : static_cast<std::uint64_t>(after);
    return true;
  }
  void close() override {
    const int fd = std::exchange(fd_, -1);  // closed even when close fails, so never twice
    if (ops_.close(fd) != 0) throwErrno();
  }

 private:
  const FileOps& ops_;
  int fd_;
  std::uint64_t size_;
};

// The folder a save writes in. Its descriptor flushes the folder after the rename, and is
// the lock that tells a save in progress from what a killed save left: a save holds it
// shared for as long as a temporary file of its own has a name, and leftovers are removed
// only under the exclusive lock, which no save in progress lets through. Without a
// descriptor (a folder that may be written but not read) or a lock (a network file system
// that has no locks on folders) the save goes ahead unlocked and nothing is removed.
class Folder final : public OpenFolder {
 public:
  Folder(const FileOps& ops, fs::path path) : ops_(ops), path_(std::move(path)) {
    fd_ = ops_.open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() override {
    unlock();
    if (fd_ >= 0) ops_.close(fd_);
  }

  const fs::path& path() const override { return path_; }

  // Never waits on the lock: any user who may read the folder can take it and keep it. A
  // removal of leftovers holds it for a moment, which a few short retries wait out; a lock
  // still held after them is taken as no lock at all, and the save goes on unlocked, as
  // where the folder has none. Nothing removes its temporary file meanwhile: a removal needs
  // the exclusive lock, and whoever holds that is not removing.
  void lockShared() override {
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
  void unlock() override {
    if (locked_) ops_.flock(fd_, LOCK_UN);
    locked_ = false;
  }

  bool beginRemoval() override { return fd_ >= 0 && ops_.flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void endRemoval() override { ops_.flock(fd_, LOCK_UN); }

  std::vector<fs::path> names() override {
    std::vector<std::string> listed;
    if (ops_.listFolder(path_.c_str(), listed) != 0) return {};
    return std::vector<fs::path>(listed.begin(), listed.end());
  }

  void removeIfRegular(const fs::path& name) override {
    const fs::path leftover = entry(name);
    struct stat info {};
    if (ops_.lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      ops_.unlink(leftover.c_str());
    }
  }

  // The mode 0666 lets the umask and a default ACL of the folder apply as they would to
  // any newly created file. The name is made through /proc/self/fd: without /proc the file
  // is named from the start.
  Outcome createUnnamed(std::unique_ptr<OpenFile>& file) override {
    struct stat proc {};
    if (ops_.stat("/proc/self/fd", &proc) != 0) {
      return Outcome::failure(Outcome::Unsupported, ioErrorCode(ENOENT));
    }
    const int fd = ops_.open(path_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file = std::make_unique<DescriptorFile>(ops_, fd);
      return Outcome::done();
    }
    // EISDIR from a kernel without O_TMPFILE, EOPNOTSUPP from a file system without it.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      return Outcome::failure(Outcome::Unsupported, ioErrorCode(errno));
    }
    return failedWith(errno);
  }

  Outcome giveName(OpenFile& file, const fs::path& name) override {
    const std::string self = selfPath(static_cast<DescriptorFile&>(file).fd());
    const fs::path named = entry(name);
    if (ops_.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return Outcome::done();
    }
    return failedWith(errno);
  }

  // Makes the rename itself durable. Best effort: the new content is already safe on the
  // disk and in place, and some file systems do not support fsync on a folder.
  void sync() override {
    if (fd_ >= 0) ops_.fsync(fd_);
  }

 private:
  const FileOps& ops_;
  fs::path path_;
  int fd_ = -1;
  bool locked_ = false;
};

// Opens the file that the O_PATH descriptor `checked` stands for, for reading, through that
// descriptor, so that what is opened is the regular file whose type was checked and not
// whatever has been put at `path` since. Without /proc the path is opened again and must
// still be the same file; a device put there in between would then be opened, which only
// someone who may write the folder could do.
int reopenForReading(const FileOps& ops, int checked, const fs::path& path,
                     const struct stat& info) {
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const std::string self = selfPath(checked);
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

// A file looked at through an O_PATH descriptor, which stays open until it is read.
class CheckedDescriptor final : public CheckedFile {
 public:
  CheckedDescriptor(const FileOps& ops, int fd, fs::path path)
      : ops_(ops), descriptor_(ops, fd), path_(std::move(path)) {}

  // Whether it is a regular file; throws IoError when it cannot be told.
  bool regular() {
    if (ops_.fstat(descriptor_.get(), &info_) != 0) throwErrno();
    facts_ = factsFrom(info_);
    return facts_.regular();
  }

  const FileFacts& facts() const override { return facts_; }
  std::unique_ptr<OpenFile> openForReading() override {
    return std::make_unique<DescriptorFile>(
        ops_, reopenForReading(ops_, descriptor_.get(), path_, info_), facts_.size);
  }

 private:
  const FileOps& ops_;
  ReadDescriptor descriptor_;
  fs::path path_;
  struct stat info_ {};
  FileFacts facts_;
};

// The lock that puts the in-place rewrites of one file by one user in a row. A rewrite
// writes the new bytes and then cuts the file to their length; two of them at once could
// cut the longer one's text to the shorter one's length. The file itself is no place for
// the lock: it may be anyone's to open (a 0666 file in another user's folder), and a lock
// that another user can hold would make every save wait or go unordered. The lock is a
// file named after the file's device and inode, in a folder that only the user (and root)
// may write: /run/user/<uid>, where the system keeps one for the user, or else
// /tmp/payroll-<uid>, made for the user with mode 0700 and used only while it is the user's
// own and no one else may write in it. Both are found from the user's id alone, so that
// every program of the user, whatever its environment, takes the same lock. The lock file
// is removed when the rewrite is done; a save that was waiting for a removed lock file
// opens the new one. Where no such folder or lock can be had (no /tmp, a file system
// without locks) the rewrite goes ahead unlocked, as it would have without the lock.
class RewriteLock final : public RewriteTurn {
 public:
  // Takes the lock for `file`, waiting for the user's other saves of it (at most
  // LockWaitAttempts times LockRetryMicroseconds). Throws IoError when the lock is still
  // held after that, so that a rewrite never runs beside another one.
  RewriteLock(const FileOps& ops, const FileFacts& file) : ops_(ops) {
    const std::optional<fs::path> folder = privateFolder();
    if (!folder) return;
    path_ = *folder / ("payroll-settings-" + std::to_string(file.device) + "-" +
                       std::to_string(file.index) + ".lock");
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
  ~RewriteLock() override {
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

class PosixPrimitives final : public FilePrimitives {
 public:
  explicit PosixPrimitives(FileOps ops) : ops_(std::move(ops)) {}

  // `path` itself, or the regular file that the symbolic link at `path` leads to when
  // every link on the way and the target's folder belong to the user or to root. Anyone
  // else's link is not followed: in a folder that others may write, it could lead the save
  // to a file of the user's that is not the file saved.
  fs::path fileToReplace(const fs::path& path) override {
    const uid_t user = ops_.geteuid();
    const auto trusted = [user](uid_t owner) { return owner == user || owner == 0; };
    fs::path current = path;
    for (int links = 0; links <= MaxLinks; ++links) {
      struct stat info {};
      if (ops_.lstat(current.c_str(), &info) != 0) return path;
      if (!S_ISLNK(info.st_mode)) {
        if (links == 0 || !S_ISREG(info.st_mode)) return path;
        struct stat folder {};
        const fs::path parent = current.parent_path();
        if (ops_.stat(parent.empty() ? "." : parent.c_str(), &folder) != 0 ||
            !trusted(folder.st_uid)) {
          return path;
        }
        return current;
      }
      if (!trusted(info.st_uid)) return path;
      std::string destination(PATH_MAX, '\0');
      const ssize_t length = ops_.readlink(current.c_str(), destination.data(), destination.size());
      if (length <= 0 || static_cast<std::size_t>(length) >= destination.size()) return path;
      destination.resize(static_cast<std::size_t>(length));
      const fs::path next(destination);
      current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return path;
  }

  // Anything lstat cannot look at is taken as nothing there: the save then makes a new
  // file, and the step that cannot be done reports the error.
  FileFacts factsOf(const fs::path& path) override {
    struct stat info {};
    if (ops_.lstat(path.c_str(), &info) != 0) return FileFacts{};
    return factsFrom(info);
  }

  // A regular file with no write permission bit at all (root may write any file but still
  // keeps one that has no write bit), or one access() refuses writing.
  void refuseUnwritable(const fs::path& file, const FileFacts& facts) override {
    if (!facts.regular()) return;
    if ((facts.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ops_.access(file.c_str(), W_OK) != 0) {
      throw IoError(IoError::AccessDenied);
    }
  }

  // O_PATH opens nothing for reading: the type is checked before anything is, so that a
  // device or a FIFO of that name is never opened.
  std::unique_ptr<CheckedFile> checkForReading(const fs::path& path) override {
    const int checked = ops_.open(path.c_str(), O_PATH | O_CLOEXEC, 0);
    if (checked < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return nullptr;
      throwErrno();
    }
    auto file = std::make_unique<CheckedDescriptor>(ops_, checked, path);
    if (!file->regular()) return nullptr;
    return file;
  }

  std::unique_ptr<OpenFolder> openFolder(const fs::path& folder) override {
    return std::make_unique<Folder>(ops_, folder);
  }

  Outcome createNew(const fs::path& path, bool ownerOnly,
                    std::unique_ptr<OpenFile>& file) override {
    const int fd = ops_.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                             ownerOnly ? 0600 : 0666);
    if (fd < 0) return failedWith(errno);
    file = std::make_unique<DescriptorFile>(ops_, fd);
    return Outcome::done();
  }

  // The type is checked on an O_PATH descriptor before the file is opened through it, so
  // that nothing put in its place since is opened.
  Outcome openExisting(const fs::path& path, Access access, const FileFacts& expected,
                       std::unique_ptr<OpenFile>& file) override {
    const int flags = access == Access::Read    ? O_RDONLY
                      : access == Access::Write ? O_WRONLY
                                                : O_RDWR;
    const int checked = ops_.open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (checked < 0) return openFailure(errno);
    const ReadDescriptor checkedFile(ops_, checked);
    struct stat info {};
    if (ops_.fstat(checked, &info) != 0) return openFailure(errno);
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_dev) != expected.device ||
        static_cast<std::uint64_t>(info.st_ino) != expected.index) {
      throw IoError(IoError::AccessDenied);
    }
    const std::string self = selfPath(checked);
    int fd = ops_.open(self.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0 && errno == ENOENT) {
      // Without /proc: by name again, with the same caveat as reopenForReading.
      fd = ops_.open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    }
    if (fd < 0) return openFailure(errno);
    file = std::make_unique<DescriptorFile>(ops_, fd, expected.size);
    return Outcome::done();
  }

  Outcome putInPlace(const fs::path& temporary, const fs::path& file, bool) override {
    // A folder standing at `file` makes this fail (EISDIR), and it stays as it was. A sticky
    // folder refuses to replace a file of another owner (EPERM). The temporary file was
    // given its owner and mode before it was written.
    if (ops_.rename(temporary.c_str(), file.c_str()) == 0) return Outcome::done();
    return failedWith(errno);
  }

  // A file (or folder) of another user that this one may not remove (a sticky folder).
  bool nameHeldByAnother(const fs::path& path) override {
    struct stat info {};
    if (ops_.lstat(path.c_str(), &info) != 0 || info.st_uid == ops_.geteuid()) return false;
    return ops_.unlink(path.c_str()) != 0;
  }

  void remove(const fs::path& path) override { ops_.unlink(path.c_str()); }

  void link(const fs::path& existing, const fs::path& name) override {
    if (ops_.linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, name.c_str(), 0) != 0) throwErrno();
  }

  std::unique_ptr<RewriteTurn> rewriteTurn(const FileFacts& file) override {
    return std::make_unique<RewriteLock>(ops_, file);
  }

 private:
  // Only EACCES counts as refused here: a file that may not be read is kept under a second
  // name instead; any other failure is reported.
  static Outcome openFailure(int errnoValue) {
    const int code = ioErrorCode(errnoValue);
    return Outcome::failure(errnoValue == EACCES ? Outcome::Refused : Outcome::Failed, code);
  }

  FileOps ops_;
};

}  // namespace

std::unique_ptr<FilePrimitives> posixFilePrimitives(FileOps ops) {
  return std::make_unique<PosixPrimitives>(std::move(ops));
}

std::unique_ptr<FilePrimitives> systemFilePrimitives() {
  return posixFilePrimitives(systemFileOps());
}

}  // namespace payroll::detail
