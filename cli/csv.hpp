#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace payroll {

// Malformed CSV, found on a given line (1 for the first line of the input). what() gives
// "line N: message"; message() the text alone.
class CsvError : public std::runtime_error {
 public:
  CsvError(std::uint64_t line, const std::string& message);
  std::uint64_t line() const noexcept { return line_; }
  const std::string& message() const noexcept { return message_; }

 private:
  std::uint64_t line_;
  std::string message_;
};

// Reads CSV as RFC 4180 defines it, streaming: only the current row is held, so memory
// stays flat whatever the input's size. Fields are separated by commas and rows end at a
// line feed or a carriage return and line feed; a carriage return on its own is data. A
// field that starts with a double quote is quoted: it runs to the next lone quote, holds
// commas and line ends unchanged, and a doubled quote stands for one. A byte-order mark
// at the very start is skipped; empty lines are skipped. Bytes are taken as they are, in
// no particular encoding.
class CsvReader {
 public:
  // Fills the buffer with up to size bytes and returns how many; 0 at the end of the
  // input. It may return fewer bytes than asked for, and it may throw.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  // Longest row accepted: a quote that is never closed would otherwise make one row of
  // the whole rest of the input.
  static constexpr std::size_t MaxRowBytes = std::size_t{1} << 20;

  explicit CsvReader(Source source, std::size_t maxRowBytes = MaxRowBytes);

  // Reads the next row into fields, reusing their storage. Returns false at the end of the
  // input. Throws CsvError for an unterminated quoted field, text after a closing quote, a
  // quote inside an unquoted field or a row longer than the limit; the rows before it
  // have been returned.
  bool readRow(std::vector<std::string>& fields);

  // The line on which the row last returned starts.
  std::uint64_t rowLine() const noexcept { return rowLine_; }

 private:
  static constexpr int End = -1;

  bool refill(std::size_t count);
  int peek();
  int get();
  bool atLineEnd();
  void skipLineEnd();
  void take(std::string& field, char c);
  // Takes the bytes up to the next one that means something in a field (a quote or a line
  // feed in a quoted field; a comma, quote, carriage return or line feed outside), or up
  // to the end of the input, in one piece.
  void takeRun(std::string& field, bool quoted);
  [[noreturn]] void throwRowTooLong() const;

  Source source_;
  std::size_t maxRowBytes_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  bool started_ = false;
  std::uint64_t line_ = 1;
  std::uint64_t rowLine_ = 0;
  std::size_t rowBytes_ = 0;
};

// Appends one row in the form CsvReader reads back to the same fields: a field holding a
// comma, a quote, a carriage return or a line feed is quoted with its quotes doubled, and a
// row of one empty field is written as "" so that it is not taken for an empty line. Ends
// the row with a line feed.
void appendCsvRow(std::string& out, const std::vector<std::string>& fields);
void appendCsvField(std::string& out, std::string_view field);

}  // namespace payroll
