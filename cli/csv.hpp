#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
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

// How a CSV file is written: what the reader found in it, and what the writer writes back
// so that the spreadsheet that exported it reads the results the same way.
struct CsvFormat {
  char separator = ',';
  std::string_view lineEnd = "\n";  // "\n", "\r\n" or "\r"
  bool byteOrderMark = false;       // the UTF-8 byte-order mark before everything else
  bool separatorLine = false;       // a first line "sep=X" naming the separator
};

// The separators the reader looks for in a header line when none is given.
inline constexpr std::string_view SeparatorCandidates = ",;\t|";

// Reads CSV as RFC 4180 defines it, streaming: only the current row is held, so memory
// stays bounded whatever the input's size or the length of its rows. Fields are separated
// by the separator (a comma unless told otherwise, or found from the header line) and rows
// end at a line feed, a carriage return and line feed, or a carriage return alone. A field
// that starts with a double quote is quoted: it runs to the next lone quote, holds
// separators and line ends unchanged, and a doubled quote stands for one. A UTF-8
// byte-order mark at the very start is skipped, and so is a first line "sep=X" (the
// separator line some spreadsheets write); empty lines are skipped. Bytes are taken as
// they are, in no particular encoding.
class CsvReader {
 public:
  // Fills the buffer with up to size bytes and returns how many; 0 at the end of the
  // input. It may return fewer bytes than asked for, and it may throw.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  // Longest row accepted, counting every byte of it (separators and quotes too): a quote
  // that is never closed would otherwise make one row of the whole rest of the input.
  static constexpr std::size_t MaxRowBytes = std::size_t{1} << 20;

  struct Options {
    // The separator; nothing to find it from the header line: a "sep=X" line before it,
    // or else the candidate that occurs most often outside quotes (a comma when none does).
    std::optional<char> separator = ',';
    std::size_t maxRowBytes = MaxRowBytes;
    // Fields of a row beyond this many are counted (fieldCount) but not kept, so that a
    // row of a million empty fields costs no more than a row of a few.
    std::size_t maxFields = std::numeric_limits<std::size_t>::max();
  };

  explicit CsvReader(Source source, std::size_t maxRowBytes = MaxRowBytes);
  CsvReader(Source source, const Options& options);

  // Reads the next row into fields (at most maxFields of them), reusing their storage.
  // Returns false at the end of the input. Throws CsvError for an unterminated quoted
  // field, text after a closing quote, a quote inside an unquoted field or a row longer
  // than the limit; the rows before it have been returned.
  bool readRow(std::vector<std::string>& fields);

  // The line on which the row last returned starts.
  std::uint64_t rowLine() const noexcept { return rowLine_; }
  // The number of fields of the row last returned, those not kept included.
  std::size_t fieldCount() const noexcept { return fieldCount_; }
  // Whether the row last returned held nothing but separators (",,,," as a spreadsheet
  // writes the empty rows below a table).
  bool rowIsEmpty() const noexcept { return rowBytes_ + 1 == fieldCount_; }
  // From the next row on, keeps at most this many fields of a row.
  void keepFields(std::size_t maxFields) noexcept { options_.maxFields = maxFields; }
  // Field i of the row last returned as it stood in the input, quotes included.
  std::string_view rawField(std::size_t i) const noexcept;
  // What the input showed of its format: its separator (once the first row is read), the
  // line end that ended its first line ("\n" until one is seen), a byte-order mark and a
  // separator line.
  const CsvFormat& format() const noexcept { return format_; }

 private:
  static constexpr int End = -1;

  bool refill(std::size_t count);
  int peek();
  int peekSecond();
  void start();
  char findSeparator();
  bool atLineEnd();
  void skipLineEnd();
  void count(std::size_t bytes);
  // Takes the bytes up to the next one that means something in a field (a quote or a line
  // end in a quoted field; a separator, quote or line end outside), or up to the end of
  // the input, in one piece.
  void takeRun(std::string* value, bool quoted);
  void append(std::string* value, std::string_view bytes, bool quoted);
  [[noreturn]] void throwRowTooLong() const;

  Source source_;
  Options options_;
  CsvFormat format_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  bool started_ = false;
  bool lineEndSeen_ = false;
  bool stopsUnquoted_[256] = {};
  std::uint64_t line_ = 1;
  std::uint64_t rowLine_ = 0;
  std::size_t rowBytes_ = 0;
  std::size_t fieldCount_ = 0;
  // The kept quoted fields' bytes as they stood, one after another; an unquoted field
  // stood as its value.
  std::string raw_;
  struct RawField {
    std::size_t begin;
    std::size_t end;
    bool quoted;
  };
  // The entries are kept from row to row and only overwritten: no allocation per row.
  void noteRaw(std::size_t i, const RawField& field) {
    if (i == rawFields_.size()) rawFields_.emplace_back();
    rawFields_[i] = field;
  }
  std::vector<RawField> rawFields_;
  const std::vector<std::string>* fields_ = nullptr;  // the values of the row last returned
};

// Appends one field or one row in the form CsvReader reads back to the same fields: a
// field holding the separator, a quote, a carriage return or a line feed, or starting with
// a byte-order mark, or of the form of a separator line ("sep=;"), is quoted with its
// quotes doubled, and a row of one empty field is
// written as "" so that it is not taken for an empty line. A row ends with the line end.
void appendCsvField(std::string& out, std::string_view field, char separator = ',');
void appendCsvRow(std::string& out, const std::vector<std::string>& fields,
                  const CsvFormat& format = {});

// What goes before the header when writing in this format: the byte-order mark and the
// separator line, when the format has them.
std::string csvPreamble(const CsvFormat& format);

}  // namespace payroll
