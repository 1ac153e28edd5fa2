#include "cli/row_output.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "cli/stop_signals.hpp"
#include "durable/io_error.hpp"

namespace payroll {

namespace {

// The signal that asked the run to end, 0 while none did.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int signal) {
  stopSignal = signal;
}

}  // namespace

void catchRunStopSignals() {
  stopSignal = 0;
  catchStopSignals(noteStopSignal);
}

int stopSignalSeen() {
  return stopSignal;
}

int endBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return 128 + signal;
}

RowOutput::~RowOutput() {
  if (stream_) closeFile(fd_);
}

bool RowOutput::openStream(const std::string& path, FileType seen) {
  const int fd = openStreamOutput(path);
  if (fd < 0) {
    const int error = errno;
    if (error == ENXIO && seen == FileType::Fifo) {
      throw IoError(
          "cannot write the output: no one reads the FIFO; start its reader "
          "first");
    }
    if (error == ENXIO && seen == FileType::Socket) {
      throw IoError(
          "cannot write the output: it is a socket; give a file, a FIFO or "
          "a device");
    }
    throw IoError("cannot write the output: " + systemMessage(error));
  }
  // The type that counts is that of what was opened: a FIFO or a file may have been put
  // in the place of what was looked at.
  const std::optional<FileStatus> opened = fileStatus(fd);
  if (!opened) {
    const int error = errno;
    closeFile(fd);
    throw IoError("cannot write the output: " + systemMessage(error));
  }
  if (opened->type == FileType::Regular) {
    closeFile(fd);
    return false;
  }
  fd_ = fd;
  stream_ = true;
  regular_ = false;
  rowEndAt_ = 0;
  return true;
}

void RowOutput::useNewFile(int fd) {
  fd_ = fd;
  newFile_ = true;
  regular_ = false;  // nothing to cut back: an incomplete file is removed whole
}

void RowOutput::useStandardOutput() {
  fd_ = StandardOutput;
  const std::optional<FileStatus> output = fileStatus(fd_);
  regular_ = output && output->type == FileType::Regular;
  if (regular_) {
    startSize_ = output->size;
    startOffset_ = writePosition(fd_, *output);
    appending_ = isAppending(fd_);
    regular_ = startOffset_ >= 0;
  }
  rowEndAt_ = regular_ ? startOffset_ : 0;
}

void RowOutput::format(const CsvFormat& format) {
  preambleRows_ = format.separatorLine ? 1 : 0;
}

void RowOutput::write(std::string_view rows, std::span<const std::size_t> rowEnds) {
  if (stopSignal != 0) throw Stopped{};
  calls_.clear();
  std::size_t done = 0;
  while (done < rows.size()) {
    const std::int64_t written = writeSome(fd_, rows.data() + done, rows.size() - done);
    if (written >= 0) {
      done += static_cast<std::size_t>(written);
      written_ += static_cast<std::uint64_t>(written);
      calls_.emplace_back(done, position());
    } else if (errno != EINTR) {
      fail(rowEnds, done, errno);
    }
    if (stopSignal != 0 && done < rows.size()) {
      // The row being written goes out whole, then the run ends.
      const auto next = std::upper_bound(rowEnds.begin(), rowEnds.end(), done);
      const std::size_t end = next == rowEnds.end() ? rows.size() : *next;
      writeRest(rows.substr(done, end - done));
      throw Stopped{};
    }
  }
  wholeRows_ += rowEnds.size();
  if (!calls_.empty()) rowEndAt_ = calls_.back().second;
}

void RowOutput::finish() {
  if (!stream_) return;
  stream_ = false;
  if (closeFile(fd_) != 0) {
    throw IoError("cannot write the output: " + systemMessage(errno));
  }
}

// Where the output stands after a write: the file's offset (which for a file open for
// appending is the end of this write, wherever others' writes put it), or the bytes of
// this run in a stream.
std::int64_t RowOutput::position() const {
  if (!regular_) return static_cast<std::int64_t>(written_);
  const std::int64_t offset = filePosition(fd_);
  return offset >= 0 ? offset : startOffset_ + static_cast<std::int64_t>(written_);
}

// Why a regular output may not be cut back: others may have written to it since the run
// started, and a cut would take their bytes. Nothing when this run alone has written it
// since its start, at its end.
std::optional<std::string> RowOutput::othersMayHaveWritten() const {
  if (appending_) return "it is open for appending, and others may append to it too";
  const std::optional<FileStatus> now = fileStatus(fd_);
  if (startOffset_ != startSize_ || !now ||
      now->size != startSize_ + static_cast<std::int64_t>(written_)) {
    return "it holds bytes this run did not write";
  }
  return std::nullopt;
}

// A write failed after done bytes of rows went out: an incomplete new file is removed
// whole, a regular file this run alone wrote is cut back to its last whole row; otherwise
// the message says where that row ends, so that the rest can be told apart.
void RowOutput::fail(std::span<const std::size_t> rowEnds, std::size_t done, int error) {
  const std::string message = "cannot write the output: " + systemMessage(error);
  if (newFile_) throw IoError(message);
  // The rows of the block written whole, and where the last of them ends.
  const auto whole = static_cast<std::size_t>(
      std::upper_bound(rowEnds.begin(), rowEnds.end(), done) - rowEnds.begin());
  const std::size_t lastEnd = whole > 0 ? rowEnds[whole - 1] : 0;
  std::int64_t end = rowEndAt_;
  if (lastEnd > 0) {
    // The write that took the row's last byte tells where it landed.
    for (const auto& [callEnd, after] : calls_) {
      if (callEnd >= lastEnd) {
        end = after - static_cast<std::int64_t>(callEnd - lastEnd);
        break;
      }
    }
  }
  std::string notCut;
  if (regular_) {
    const std::optional<std::string> others = othersMayHaveWritten();
    if (!others) {
      [[maybe_unused]] const bool cut = cutFile(fd_, end);
      throw IoError(message);
    }
    notCut = "the file is not cut back, since " + *others + "; ";
  }
  throw IoError(message + "; " + notCut + lastRowText(wholeRows_ + whole, end));
}

// Where the last whole row of this run ends, rows being the rows written whole, the
// separator line and the header among them.
std::string RowOutput::lastRowText(std::uint64_t rows, std::int64_t end) const {
  const std::string offset = std::to_string(end);
  const std::uint64_t before = preambleRows_ + 1;
  if (rows < before) {
    return "not even the header was written whole; this run's output starts at byte offset " +
           offset;
  }
  const std::uint64_t after = rows - before;
  return "the last whole row written is " +
         (after == 0 ? std::string("the header")
                     : "row " + std::to_string(after) + " after the header") +
         ", which ends at byte offset " + offset;
}

// The rest of the row being written when a signal came: written whole, signals or not.
void RowOutput::writeRest(std::string_view rest) {
  while (!rest.empty()) {
    const std::int64_t written = writeSome(fd_, rest.data(), rest.size());
    if (written < 0 && errno != EINTR) return;
    if (written > 0) rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace payroll
