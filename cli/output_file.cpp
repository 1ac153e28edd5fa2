#include "cli/output_file.hpp"

#include <cerrno>
#include <filesystem>

#include "durable/io_error.hpp"
#include "durable/temporary_name.hpp"

namespace payroll {

namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 on Windows and bytes as given on POSIX, which a path built from UTF-8
// keeps as they are.
fs::path pathOf(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string textOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

OutputTarget lookAtOutput(const std::string& path, int inputFd) {
  OutputTarget target;
  const int fd = openToLookAt(path);
  if (fd < 0) return target;
  const std::optional<FileStatus> found = fileStatus(fd);
  if (found) {
    target.found = true;
    target.type = found->type;
    target.isInput = found->type == FileType::Regular && sameFile(inputFd, fd);
  }
  closeFile(fd);
  return target;
}

OutputFile::OutputFile(const std::string& path) {
  if (isReadOnlyFile(path)) {
    throw IoError("cannot write the output: the file is read-only; it is left as it is");
  }
  const fs::path target = pathOf(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // ".name.XXXXXX", the name cut short where the whole would pass the folder's limit on a
  // name (an output name of 250 bytes is a valid one).
  TemporaryNames names(target.filename(), HiddenSpelling, nameLimit(textOf(folder)));
  std::string temporary;
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    temporary = textOf(folder / names.next());
    fd_ = createNewFile(temporary);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) throw IoError("cannot create the output: " + systemMessage(errno));
  temporary_ = temporary;
  final_ = path;
}

OutputFile::~OutputFile() {
  if (temporary_.empty()) return;
  if (fd_ >= 0) closeFile(fd_);
  removeFile(temporary_);
}

void OutputFile::commit() {
  int error = 0;
  if (giveFinalMode(fd_, final_) != 0 || syncFile(fd_) != 0) error = errno;
  if (closeFile(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    throw IoError("cannot write the output: " + systemMessage(error));
  }
  if (const int denied = replaceFile(temporary_, final_); denied != 0) {
    removeFile(temporary_);
    temporary_.clear();
    throw IoError("cannot write the output: " + systemMessage(denied));
  }
  temporary_.clear();
}

}  // namespace payroll
