// payroll-calc's file access on Windows (file_io.hpp): the C library's descriptors, opened
// by wide-character names converted from UTF-8.

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "cli/file_io.hpp"
#include "cli/wide_text_windows.hpp"

namespace payroll {

namespace {

// Bytes as they are (no CR LF translation, no Ctrl+Z as the end), not inherited.
constexpr int InputFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;

// _read() and _write() take an unsigned int count; larger requests are served in part.
unsigned int ioCount(std::size_t size) {
  return static_cast<unsigned int>(std::min<std::size_t>(size, std::size_t{1} << 30));
}

FileType typeOf(unsigned short mode) {
  switch (mode & _S_IFMT) {
    case _S_IFREG:
      return FileType::Regular;
    case _S_IFDIR:
      return FileType::Directory;
    case _S_IFIFO:
      return FileType::Fifo;
    default:
      return FileType::Other;
  }
}

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

std::optional<FileStatus> fileStatus(int fd) {
  struct _stat64 found {};
  if (::_fstat64(fd, &found) != 0) return std::nullopt;
  return FileStatus{typeOf(found.st_mode), static_cast<std::int64_t>(found.st_size)};
}

// The C library gives every file the inode 0: the volume and the file index tell.
bool sameFile(int a, int b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(handleOf(a), &first) &&
         GetFileInformationByHandle(handleOf(b), &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

int openInputFile(const std::string& path) {
  return ::_wopen(wideText(path).c_str(), InputFlags);
}

// Looked at through a descriptor opened as the input is.
int openToLookAt(const std::string& path) {
  return openInputFile(path);
}

// A device (NUL, CON) opened for writing.
int openStreamOutput(const std::string& path) {
  return ::_wopen(wideText(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

std::int64_t readSome(int fd, char* buffer, std::size_t size) {
  return ::_read(fd, buffer, ioCount(size));
}

std::int64_t writeSome(int fd, const char* bytes, std::size_t size) {
  return ::_write(fd, bytes, ioCount(size));
}

int closeFile(int fd) {
  return ::_close(fd);
}

std::int64_t filePosition(int fd) {
  return ::_lseeki64(fd, 0, SEEK_CUR);
}

// The C library keeps an append mode of its own, which no call tells, and the shells' ">>"
// seeks to the end instead.
std::int64_t writePosition(int fd, const FileStatus&) {
  return filePosition(fd);
}

// The size of the file tells another writer's bytes instead.
bool isAppending(int) {
  return false;
}

bool cutFile(int fd, std::int64_t size) {
  const errno_t error = ::_chsize_s(fd, size);
  if (error != 0) errno = error;
  return error == 0;
}

bool isTerminal(int fd) {
  return ::_isatty(fd) != 0;
}

bool onOneTerminal(int a, int b) {
  struct _stat64 first {};
  struct _stat64 second {};
  return ::_isatty(a) && ::_fstat64(a, &first) == 0 && ::_fstat64(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

void useBinaryStandardStreams() {
  for (const int fd : {StandardInput, StandardOutput, StandardError}) _setmode(fd, _O_BINARY);
}

// A standard stream the program was started without has no handle (or an invalid one); the
// null device takes its number, and its handle becomes the standard one.
bool openNullIfClosed(int fd) {
  const DWORD which = fd == StandardInput    ? STD_INPUT_HANDLE
                      : fd == StandardOutput ? STD_OUTPUT_HANDLE
                                             : STD_ERROR_HANDLE;
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return false;
  const int null = ::_open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (null < 0) return false;
  if (null == fd) return true;
  const bool moved = ::_dup2(null, fd) == 0;
  ::_close(null);
  return moved;
}

// A component of a path is at most 255 UTF-16 units long.
std::size_t nameLimit(const std::string&) {
  return 255;
}

int createNewFile(const std::string& path) {
  return ::_wsopen(wideText(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _SH_DENYNO, _S_IREAD | _S_IWRITE);
}

// A file's mode is its read-only attribute alone, which a new file has not; a read-only
// file is not replaced (replaceFile fails), as Windows programs leave it.
bool isReadOnlyFile(const std::string&) {
  return false;
}
int giveFinalMode(int, const std::string&) {
  return 0;
}

int syncFile(int fd) {
  return ::_commit(fd);
}

int replaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExW(wideText(from).c_str(), wideText(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    default:
      return EIO;
  }
}

bool removeFile(const std::string& path) {
  return ::_wunlink(wideText(path).c_str()) == 0;
}

}  // namespace payroll
