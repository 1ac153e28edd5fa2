#include "durable/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace payroll::detail {

FileOps systemFileOps() {
  FileOps ops;
  ops.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
  ops.fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
  ops.stat = [](const char* path, struct stat* info) { return ::stat(path, info); };
  ops.lstat = [](const char* path, struct stat* info) { return ::lstat(path, info); };
  ops.readlink = [](const char* path, char* buffer, std::size_t size) {
    return ::readlink(path, buffer, size);
  };
  ops.access = [](const char* path, int mode) { return ::access(path, mode); };
  ops.geteuid = [] { return ::geteuid(); };
  ops.getegid = [] { return ::getegid(); };
  ops.read = [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); };
  ops.write = [](int fd, const void* buffer, std::size_t size) {
    return ::write(fd, buffer, size);
  };
  ops.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
  ops.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
  ops.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
  ops.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  ops.fsync = [](int fd) { return ::fsync(fd); };
  ops.flock = [](int fd, int operation) { return ::flock(fd, operation); };
  ops.close = [](int fd) { return ::close(fd); };
  ops.linkat = [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return ::linkat(fromFolder, from, toFolder, to, flags);
  };
  ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
  ops.unlink = [](const char* path) { return ::unlink(path); };
  ops.mkdir = [](const char* path, mode_t mode) { return ::mkdir(path, mode); };
  ops.listFolder = [](const char* folder, std::vector<std::string>& names) {
    DIR* const listing = ::opendir(folder);
    if (listing == nullptr) return -1;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(listing);
    errno = error;
    return error == 0 ? 0 : -1;
  };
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

}  // namespace payroll::detail
