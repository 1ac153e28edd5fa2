#include "cli/output_file.hpp"

#include <cerrno>

#include "durable/io_error.hpp"

namespace payroll {

namespace {

// The name of the temporary file for the output file name: ".name.XXXXXX", the last six
// characters to be made unique. The part taken from name is cut short where the whole would
// pass the folder's limit on a name (an output name of 250 bytes is a valid one), and never
// inside a UTF-8 character.
std::string temporaryName(const std::string& name, std::size_t limit) {
  constexpr std::size_t added = 8;  // "." before the name and ".XXXXXX" after it
  std::size_t kept = name.size();
  if (limit > added && kept > limit - added) {
    kept = limit - added;
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  }
  return "." + name.substr(0, kept) + ".XXXXXX";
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
  const PathInFolder target = splitPath(path);
  std::string pattern = pathIn(target.folder, temporaryName(target.name, nameLimit(target.folder)));
  fd_ = createExclusiveFile(pattern);
  if (fd_ < 0) throw IoError("cannot create the output: " + systemMessage(errno));
  temporary_ = pattern;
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
