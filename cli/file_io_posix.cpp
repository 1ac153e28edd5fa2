// payroll-calc's file access on POSIX (file_io.hpp).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/file_io.hpp"

namespace payroll {

namespace {

FileType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISFIFO(mode)) return FileType::Fifo;
  if (S_ISSOCK(mode)) return FileType::Socket;
  return FileType::Other;
}

}  // namespace

std::optional<FileStatus> fileStatus(int fd) {
  struct stat found {};
  if (::fstat(fd, &found) != 0) return std::nullopt;
  return FileStatus{typeOf(found.st_mode), static_cast<std::int64_t>(found.st_size)};
}

bool sameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

int openInputFile(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

// Opens nothing for reading or writing, yet fstat tells what the descriptor stands for.
int openToLookAt(const std::string& path) {
  return ::open(path.c_str(), O_PATH | O_CLOEXEC);
}

int openStreamOutput(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::int64_t readSome(int fd, char* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

std::int64_t writeSome(int fd, const char* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}

int closeFile(int fd) {
  return ::close(fd);
}

std::int64_t filePosition(int fd) {
  return ::lseek(fd, 0, SEEK_CUR);
}

std::int64_t writePosition(int fd, const FileStatus& status) {
  return isAppending(fd) ? status.size : filePosition(fd);
}

bool isAppending(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_APPEND) != 0;
}

bool cutFile(int fd, std::int64_t size) {
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool isTerminal(int fd) {
  return ::isatty(fd) != 0;
}

bool onOneTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::isatty(a) && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

void useBinaryStandardStreams() {}

bool openNullIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free number is the one just found closed.
  return ::open("/dev/null", O_RDWR) == fd;
}

std::size_t nameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

int createNewFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// It has no write permission bit at all (root may write any file, but does not replace one
// made read-only), or access() refuses writing it. The rename needs only the folder's
// permission and would replace it without a word.
bool isReadOnlyFile(const std::string& path) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return false;
  return (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         ::access(path.c_str(), W_OK) != 0;
}

// The mode a new file gets under the umask, or the mode of the regular file it replaces when
// that file is the runner's own, never wider than the umask allows and never with the
// set-user-ID, set-group-ID or sticky bit. Another user's file lends it nothing: whatever
// mode that user gave it (0666, a set-ID bit) is not given to the runner's results. A link
// at path is replaced like a missing file.
int giveFinalMode(int fd, const std::string& path) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666;
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      existing.st_uid == ::geteuid()) {
    mode = existing.st_mode & 0777;
  }
  return ::fchmod(fd, mode & ~mask);
}

int syncFile(int fd) {
  return ::fsync(fd);
}

int replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

}  // namespace payroll
