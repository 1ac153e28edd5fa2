#pragma once

// payroll-calc's access to files and standard streams, the same on every platform:
// file_io_posix.cpp implements it with the POSIX calls, file_io_windows.cpp with the C
// library of Windows and its wide-character file names. Paths are UTF-8 on Windows (the
// program takes its arguments as wide characters and converts them) and bytes as given on
// POSIX. Calls that can fail return -1 (or false, or nothing) with errno set, unless said
// otherwise; none of them throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace payroll {

// The standard streams' descriptors, the same numbers everywhere.
inline constexpr int StandardInput = 0;
inline constexpr int StandardOutput = 1;
inline constexpr int StandardError = 2;

// What a descriptor or a path stands for.
enum class FileType { Regular, Directory, Fifo, Socket, Other };

struct FileStatus {
  FileType type = FileType::Other;
  std::int64_t size = 0;  // in bytes, for a regular file
};

// The status of what fd is open on; nothing with errno.
std::optional<FileStatus> fileStatus(int fd);

// Whether the descriptors a and b, both open on regular files, are open on one file.
bool sameFile(int a, int b);

// Opens the input file read-only, bytes as they are (no line end translation), never
// creating it and never taking it as a controlling terminal; -1 with errno.
int openInputFile(const std::string& path);

// Opens what stands at path, links followed, only to look at it (fileStatus, sameFile):
// a FIFO does not wait for a writer and, on POSIX, a device sees no open; -1 with errno.
int openToLookAt(const std::string& path);

// Opens the FIFO or device at path for writing without waiting for a reader: a FIFO no one
// reads fails at once with ENXIO (so does a socket); later writes wait as on any stream.
// -1 with errno.
int openStreamOutput(const std::string& path);

// Reads up to size bytes into buffer; the count read (0 at the end), or -1 with errno
// (EINTR when a signal came first). A larger request may be served in part.
std::int64_t readSome(int fd, char* buffer, std::size_t size);

// Writes up to size bytes; the count written, or -1 with errno (EINTR when a signal came
// first). A larger request may be served in part.
std::int64_t writeSome(int fd, const char* bytes, std::size_t size);

// Writes all of text to the descriptor, again after a signal; throws IoError
// "cannot write the output: <the system's message>".
void writeAll(int fd, std::string_view text);

// 0, or -1 with errno.
int closeFile(int fd);

// The offset of the next read or write on fd, or -1 with errno.
std::int64_t filePosition(int fd);

// Where writes to a regular standard output land when the run starts: its end (status
// gives its size) when it is open for appending, else its offset; -1 with errno.
std::int64_t writePosition(int fd, const FileStatus& status);

// Whether every write to fd lands at the end of the file, after others' writes, as far as
// the system tells (the C library of Windows keeps its append mode to itself: false).
bool isAppending(int fd);

// Cuts the file open as fd to size bytes; false with errno.
bool cutFile(int fd, std::int64_t size);

// Whether fd is a terminal; whether a and b are both the one terminal.
bool isTerminal(int fd);
bool onOneTerminal(int a, int b);

// Standard input, output and error carry bytes as they are, as on POSIX: the output is the
// same bytes on every platform.
void useBinaryStandardStreams();

// Opens the null device on the standard stream fd when the program was started without
// it; true when it was closed and now is open.
bool openNullIfClosed(int fd);

// Standard input, output and error as the program found them: a closed one is opened on
// the null device at once, so that no file the program opens takes its number.
struct StandardStreams {
  bool inputClosed = false;
  bool outputClosed = false;
};
StandardStreams openClosedStandardStreams();

// --- What the output file (output_file.cpp) is made with ---------------------------------

// The longest name a file in folder may have, in the units of the platform's file names
// (bytes on POSIX, UTF-16 units on Windows).
std::size_t nameLimit(const std::string& folder);

// Creates a new file at path, which no file may have (EEXIST), readable and writable by its
// owner alone; its descriptor, or -1 with errno. Its name comes from TemporaryNames
// (durable/temporary_name.hpp).
int createNewFile(const std::string& path);

// Whether the regular file at path is one the runner may not write, to be left as it is
// (a link is not followed: the rename replaces the link itself).
bool isReadOnlyFile(const std::string& path);

// Gives the finished file at fd, made for its owner alone, the mode it is to have at path;
// 0, or -1 with errno.
int giveFinalMode(int fd, const std::string& path);

// Makes what was written to fd durable; 0, or -1 with errno.
int syncFile(int fd);

// Renames from to to, over a file already there; 0, or an errno value.
int replaceFile(const std::string& from, const std::string& to);

// Removes the file at path; false with errno.
bool removeFile(const std::string& path);

// The system's message for an errno value, in the user's language.
std::string systemMessage(int error);

}  // namespace payroll
