#pragma once

// The few places where payroll-calc's file access differs between POSIX and Windows (the C
// library's POSIX layer there): the type of a read or write count, the flags of an input
// file, whether two descriptors are one file, byte-exact standard streams, a closed standard
// stream, the signals that end a run, the output file made whole beside its place, and a
// FIFO or device written as a stream.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>

#include <random>
#endif

namespace payroll {

#ifdef _WIN32
// read() and write() take an unsigned int count there; larger requests are split by the
// callers' loops.
inline unsigned int ioCount(std::size_t size) {
  return static_cast<unsigned int>(std::min<std::size_t>(size, std::size_t{1} << 30));
}
// Bytes as they are (no CR LF translation, no Ctrl+Z as the end), not inherited.
inline constexpr int InputFileFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
// What stands at a path is looked at through a descriptor opened as the input is.
inline constexpr int ProbeFileFlags = InputFileFlags;

// The C library gives every file the inode 0: the volume and the file index tell.
inline bool sameFile(int a, const struct stat&, int b, const struct stat&) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  const auto handle = [](int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); };
  return GetFileInformationByHandle(handle(a), &first) &&
         GetFileInformationByHandle(handle(b), &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// Standard input, output and error carry bytes, as on POSIX: the output is the same bytes on
// every platform.
inline void useBinaryStandardStreams() {
  for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
}

// A standard stream the program was started without has no handle (or an invalid one); the
// null device takes its number, and its handle becomes the standard one.
inline bool openNullIfClosed(int fd) {
  const DWORD which = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return false;
  const int null = ::_open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (null < 0) return false;
  if (null == fd) return true;
  const bool moved = ::_dup2(null, fd) == 0;
  ::_close(null);
  return moved;
}

namespace windows_detail {
inline void (*consoleStopHandler)(int) = nullptr;

// Closing the console window (or logging off) ends the process once this returns, or after
// a few seconds: the run is asked to end as by SIGTERM, and this waits for it to.
inline BOOL WINAPI consoleClosed(DWORD event) {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;  // Ctrl+C and Ctrl+Break: the C library's handlers raise SIGINT and SIGBREAK
  }
  if (consoleStopHandler != nullptr) consoleStopHandler(SIGTERM);
  Sleep(INFINITE);
  return TRUE;
}
}  // namespace windows_detail

// The signals that end a run: Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK), SIGTERM and the console
// closing. The C library sets a signal back to its default before calling its handler, so a
// second one ends the program at once. Windows has no SIGHUP, and no SIGXFSZ: a write past
// what the disk takes fails.
inline void catchStopSignals(void (*handler)(int)) {
  for (const int signal : {SIGTERM, SIGINT, SIGBREAK}) std::signal(signal, handler);
  if (windows_detail::consoleStopHandler == nullptr) {
    SetConsoleCtrlHandler(windows_detail::consoleClosed, TRUE);
  }
  windows_detail::consoleStopHandler = handler;
}

// Creates a new file at pattern, whose last six characters are replaced by random letters
// until the name is one no file has; returns its descriptor, or -1 with errno.
inline int createExclusiveFile(std::string& pattern) {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i) {
      pattern[i] = Letters[random() % (sizeof Letters - 1)];
    }
    const int fd =
        ::_sopen(pattern.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A file's mode there is its read-only attribute alone, which a new file has not; a
// read-only file is not replaced (replaceFile fails), as Windows programs leave it.
inline int giveFinalMode(int, const std::string&) {
  return 0;
}
inline bool isReadOnlyFile(const std::string&) {
  return false;
}

// A component of a path there is at most 255 characters long; counted in bytes here, which
// are never fewer than the characters.
inline std::size_t nameLimit(const std::string&) {
  return 255;
}

// A device (NUL, CON) opened for writing; -1 with errno.
inline int openStreamOutput(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

inline int syncFile(int fd) {
  return ::_commit(fd);
}

// Renames from to to, over a file already there; 0, or an errno value.
inline int replaceFile(const std::string& from, const std::string& to) {
  // The names are in the code page the C library's file calls take them in.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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

// The C library keeps its append mode to itself: the size of the file tells another
// writer's bytes instead.
inline bool isAppending(int) {
  return false;
}

// Where writes to a regular standard output land: the C library keeps an append mode of its
// own, which no call tells, and the shells' ">>" seeks to the end instead.
inline off_t writePosition(int fd, const struct stat&) {
  return ::lseek(fd, 0, SEEK_CUR);
}
#else
inline std::size_t ioCount(std::size_t size) {
  return size;
}
inline constexpr int InputFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
// Opens nothing for reading or writing: a FIFO does not wait for a writer and a device sees
// no open, yet fstat tells what the descriptor stands for.
inline constexpr int ProbeFileFlags = O_PATH | O_CLOEXEC;

inline bool sameFile(int, const struct stat& a, int, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

inline void useBinaryStandardStreams() {}

// Opens /dev/null on fd if fd is closed; true when it was closed and now is open.
inline bool openNullIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free number is the one just found closed.
  return ::open("/dev/null", O_RDWR) == fd;
}

// SIGTERM, SIGINT and SIGHUP call handler once: a second one ends the program at once. A
// write past the file size limit fails with EFBIG instead of killing the process.
inline void catchStopSignals(void (*handler)(int)) {
  struct sigaction stop {};
  stop.sa_handler = handler;
  stop.sa_flags = static_cast<int>(SA_RESETHAND);  // no SA_RESTART: a blocked read or write returns
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &stop, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Creates a new file at pattern, whose last six characters are XXXXXX; returns its
// descriptor, or -1 with errno.
inline int createExclusiveFile(std::string& pattern) {
  return ::mkostemp(pattern.data(), O_CLOEXEC);
}

// Gives the finished file at fd, made for its owner alone, the mode it is to have at path:
// the mode a new file gets under the umask, or the mode of the regular file it replaces when
// that file is the runner's own, never wider than the umask allows and never with the
// set-user-ID, set-group-ID or sticky bit. Another user's file lends it nothing: whatever
// mode that user gave it (0666, a set-ID bit) is not given to the runner's results. A link
// at path is replaced like a missing file. 0, or -1 with errno.
inline int giveFinalMode(int fd, const std::string& path) {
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

// Whether the regular file at path (a link is not followed: the rename replaces the link
// itself) is one the runner may not write, to be kept as it is, as the settings file is: it
// has no write permission bit at all (root may write any file, but does not replace one
// made read-only), or access() refuses writing it. The rename needs only the folder's
// permission and would replace it without a word.
inline bool isReadOnlyFile(const std::string& path) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return false;
  return (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         ::access(path.c_str(), W_OK) != 0;
}

// The longest name a file in folder may have.
inline std::size_t nameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// Opens the FIFO or device at path for writing without waiting: a FIFO no one reads fails
// at once with ENXIO (so does a socket) instead of holding the run for good. Writes then
// wait as on any stream. The caller checks on the descriptor what was opened. -1 with errno.
inline int openStreamOutput(const std::string& path) {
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

inline int syncFile(int fd) {
  return ::fsync(fd);
}

// Renames from to to, over a file already there; 0, or an errno value.
inline int replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Whether writes to fd land at the end of the file wherever it stands, after others' writes.
inline bool isAppending(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_APPEND) != 0;
}

// Where writes to a regular standard output land: its end when it appends.
inline off_t writePosition(int fd, const struct stat& output) {
  const int flags = ::fcntl(fd, F_GETFL);
  return (flags != -1 && (flags & O_APPEND) != 0) ? output.st_size : ::lseek(fd, 0, SEEK_CUR);
}
#endif

}  // namespace payroll
