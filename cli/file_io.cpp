// What file_io.hpp offers on every platform alike, over each platform's calls.

#include "cli/file_io.hpp"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "durable/io_error.hpp"

namespace payroll {

// writeSome may take only part of the text, so the loop drops what went out and writes the rest;
// EINTR retries, and any other failure throws.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const std::int64_t written = writeSome(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw IoError("cannot write the output: " + systemMessage(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

StandardStreams openClosedStandardStreams() {
  StandardStreams streams;
  // Taken from 0 upward, so on POSIX each closed number is the lowest free one when its turn
  // comes; a closed standard error is reopened but not recorded.
  for (const int fd : {StandardInput, StandardOutput, StandardError}) {
    if (!openNullIfClosed(fd)) continue;
    if (fd == StandardInput) streams.inputClosed = true;
    if (fd == StandardOutput) streams.outputClosed = true;
  }
  return streams;
}

std::string systemMessage(int error) {
  return std::strerror(error);
}

}  // namespace payroll
