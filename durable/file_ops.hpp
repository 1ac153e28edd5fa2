#pragma once

// Internal to the POSIX primitives of the durable file (file_primitives_posix.cpp) and its
// tests.
//
// Every system call the POSIX primitives make goes through one table, so that a test can
// make a single step fail exactly as a failing disk would (a write that meets a full disk, an
// fsync that reports an I/O error) also where the machine cannot produce that failure for
// real, and can see which calls a load or a save makes. Each entry has the signature and
// the error convention of the POSIX call it stands for: -1 with errno set on failure.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace payroll::detail {

struct FileOps {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<int(int fd, struct stat* info)> fstat;
  std::function<int(const char* path, struct stat* info)> stat;
  std::function<int(const char* path, struct stat* info)> lstat;
  std::function<ssize_t(const char* path, char* buffer, std::size_t size)> readlink;
  std::function<int(const char* path, int mode)> access;
  std::function<uid_t()> geteuid;
  std::function<gid_t()> getegid;
  std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
  std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
  std::function<off_t(int fd, off_t offset, int whence)> lseek;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(int fd, uid_t owner, gid_t group)> fchown;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, int operation)> flock;
  std::function<int(int fd)> close;
  std::function<int(int fromFolder, const char* from, int toFolder, const char* to, int flags)>
      linkat;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path)> unlink;
  std::function<int(const char* path, mode_t mode)> mkdir;
  // opendir, readdir and closedir: the names in a folder, "." and ".." left out.
  std::function<int(const char* folder, std::vector<std::string>& names)> listFolder;
};

// The table of the real calls.
FileOps systemFileOps();

// The IoError code for an errno value (the mapping is documented at its definition).
int ioErrorCode(int errnoValue);

}  // namespace payroll::detail
