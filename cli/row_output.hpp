#pragma once

// Where a run's rows are written, always ending on a whole row: standard output, a FIFO or
// a device written as a stream, or a new file of the run's own; and the signals that ask
// a run to end there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/csv.hpp"
#include "cli/file_io.hpp"
#include "cli/payroll_run.hpp"

namespace payroll {

// Thrown where the run notices a signal to end: the output so far ends on a whole row.
struct Stopped {};

// Forgets any signal seen before and catches those that end a run (stop_signals.hpp): the
// first is noted, a second ends the program at once.
void catchRunStopSignals();
// The signal that asked the run to end, 0 while none did.
int stopSignalSeen();
// Ends the program by signal, as its default action would have, so that the caller sees
// which; returns 128 + signal should the program still run.
int endBySignal(int signal);

// The rows of a run, written to one descriptor. A signal noticed before or during a write
// ends the run after the row being written (Stopped). A failed write throws
// IoError: a new file of the run's own is left for its owner to remove, a regular
// standard output that this run alone has written is cut back to its last whole row, and
// otherwise the message says where the last whole row ends.
class RowOutput : public RowSink {
 public:
  RowOutput() = default;
  RowOutput(const RowOutput&) = delete;
  RowOutput& operator=(const RowOutput&) = delete;
  ~RowOutput() override;

  // Writes to standard output, whatever it is.
  void useStandardOutput();
  // Opens the FIFO or device found at path (seen: its type then) to write the rows into it
  // as they come; false when a regular file stands there by now, to be written as a new
  // file. Throws IoError.
  bool openStream(const std::string& path, FileType seen);
  // Writes to fd, a new file that the caller removes whole if the run fails.
  void useNewFile(int fd);

  void format(const CsvFormat& format) override;
  void write(std::string_view rows, std::span<const std::size_t> rowEnds) override;

  // Closes a stream opened here; throws IoError.
  void finish();

 private:
  std::int64_t position() const;
  std::optional<std::string> othersMayHaveWritten() const;
  [[noreturn]] void fail(std::span<const std::size_t> rowEnds, std::size_t done, int error);
  std::string lastRowText(std::uint64_t rows, std::int64_t end) const;
  void writeRest(std::string_view rest);

  int fd_ = -1;
  bool stream_ = false;           // fd_ is a FIFO or device of the output's name, opened here
  bool newFile_ = false;          // fd_ is a new file, removed whole on a failure
  bool regular_ = false;          // standard output is a regular file
  bool appending_ = false;        // and is open for appending
  std::int64_t startSize_ = 0;    // its size when the run started
  std::int64_t startOffset_ = 0;  // where the run's first write was to land
  std::uint64_t written_ = 0;     // bytes this run has written
  std::uint64_t wholeRows_ = 0;   // rows this run has written whole, before the current block
  std::int64_t rowEndAt_ = 0;     // where the last of them ends
  // The writes of the current block: the bytes of it written by each, and the position
  // after it.
  std::vector<std::pair<std::size_t, std::int64_t>> calls_;
  std::uint64_t preambleRows_ = 0;  // a separator line before the header
};

}  // namespace payroll
