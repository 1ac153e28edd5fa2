#pragma once

// The few places where payroll-calc's file access differs between POSIX and Windows (the C
// library's POSIX layer there): the type of a read or write count, the flags of an input
// file, whether two descriptors are one file, and byte-exact standard streams.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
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
#else
inline std::size_t ioCount(std::size_t size) {
  return size;
}
inline constexpr int InputFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;

inline bool sameFile(int, const struct stat& a, int, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

inline void useBinaryStandardStreams() {}
#endif

}  // namespace payroll
