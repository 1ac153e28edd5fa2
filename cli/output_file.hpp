#pragma once

// The output file of -o: written whole or not at all, through a temporary file beside it
// that takes its name once it is complete; and what stands at its name before the run.

#include <string>

#include "cli/file_io.hpp"

namespace payroll {

// What stands at the output's name, links followed.
struct OutputTarget {
  bool found = false;  // something does (found through a descriptor that reads nothing)
  FileType type = FileType::Other;
  bool isInput = false;  // it is the input file itself
};

// Looks at what stands at path without opening it for reading or writing (a FIFO there
// does not hold the run, a device sees no open), comparing it with the input open as
// inputFd.
OutputTarget lookAtOutput(const std::string& path, int inputFd);

// A new output file for path, made as a temporary file beside it, readable and writable by
// its owner alone while the rows are written, whatever mode the file it is to replace has.
// A file at path that the runner may not write is refused before anything is written.
// Removed on destruction unless committed.
class OutputFile {
 public:
  // Throws IoError.
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  int descriptor() const noexcept { return fd_; }
  // The temporary file's path, for a writer that writes to a path (a workbook writer
  // replaces the file there, which commit() then gives its name).
  const std::string& temporaryPath() const noexcept { return temporary_; }

  // Makes the file complete, gives it its mode and then its name; throws IoError,
  // and then nothing is left of it.
  void commit();

 private:
  int fd_ = -1;
  std::string temporary_;
  std::string final_;
};

}  // namespace payroll
