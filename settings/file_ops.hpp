#pragma once

// Internal to payroll_settings and its tests; the window codes against settings_file.hpp.
//
// Every system call the settings file makes goes through one table, so that a test can make
// a single step fail exactly as a failing disk would (a write that meets a full disk, an
// fsync that reports an I/O error) also where the machine cannot produce that failure for
// real. Each entry has the signature and the error convention of the POSIX call it stands
// for: -1 with errno set on failure.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>

#include "settings_file.hpp"

namespace payroll::detail {

struct FileOps {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<int(int fd, struct stat* info)> fstat;
  std::function<int(const char* path, struct stat* info)> stat;
  std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
  std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
  std::function<int(int fd, uid_t owner, gid_t group)> fchown;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path)> unlink;
};

// The table of the real calls.
FileOps systemFileOps();

// The IoError code for an errno value (the mapping is documented at its definition).
int ioErrorCode(int errnoValue);

// readSettingsFile and writeSettingsFile of settings_file.hpp, making their calls through
// `ops`.
bool readSettingsFile(const FileOps& ops, const std::filesystem::path& path,
                      SettingsReceiver& receiver);
void writeSettingsFile(const FileOps& ops, const std::filesystem::path& path,
                       const SettingsItems& items);

}  // namespace payroll::detail
