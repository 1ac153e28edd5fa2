#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace payroll {

// A workbook that cannot be read: not a workbook, damaged, or past a limit. what() is the
// message; message() the same as a std::string, which may hold any byte.
class WorkbookError : public std::runtime_error {
 public:
  explicit WorkbookError(const std::string& message)
      : std::runtime_error(message), message_(message) {}
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

enum class WorkbookFormat { Xlsx, Ods };

// What a cell holds, as the sheet typed it.
enum class CellKind {
  Empty,
  Text,     // text, the cached text of a text formula
  Number,   // a number, in text as the sheet shows it (shownNumberText)
  Date,     // a date or a time of day, in ISO 8601 form ("2015-12-31", "12:30:00")
  Boolean,  // "TRUE" or "FALSE"
  Error,    // a formula's error value ("#DIV/0!", "Err:502")
};

struct WorkbookCell {
  CellKind kind = CellKind::Empty;
  std::string text;
};

// What a hostile archive may cost at most. Past any of them the reader throws
// WorkbookError saying which limit it met; memory stays within a few times the byte
// limits, whatever the archive claims of itself.
struct WorkbookLimits {
  // All the bytes inflated from the archive, every part together.
  std::uint64_t maxUncompressedBytes = std::uint64_t{4} << 30;
  // A part's inflated bytes over its compressed size, checked once a part has given
  // ratioGraceBytes: a ZIP bomb reaches a thousand, a real sheet a few dozen at most.
  std::uint64_t maxRatio = 250;
  std::uint64_t ratioGraceBytes = std::uint64_t{1} << 20;
  // One cell's text, and one XML tag (its attributes); a row's texts together.
  std::size_t maxCellBytes = std::size_t{1} << 20;
  std::size_t maxRowBytes = std::size_t{4} << 20;
  // The shared strings of an .xlsx, which are held while its sheet is read.
  std::size_t maxSharedStringsBytes = std::size_t{64} << 20;
  // A sheet's width and length (both formats hold at most these many).
  std::size_t maxColumns = 16384;
  std::uint64_t maxRows = 1048576;
};

// Reads one sheet of an .xlsx or .ods workbook, told from the archive's content rather
// than from the file's name, one row at a time: the sheet is inflated and parsed as it is
// read, so that memory stays flat for a sheet of any size (an .xlsx keeps its shared
// strings table, within its limit). Rows that hold nothing are skipped, as a CSV reader
// skips empty lines; a row's trailing empty cells are dropped, the empty cells between
// others kept.
class WorkbookReader {
 public:
  // Opens the workbook in the file at path (UTF-8 on Windows too), or in the bytes given,
  // which must outlive the reader; sheet is the name of the sheet to read, empty for the
  // first one. Throws WorkbookError when the file is no ZIP archive, the archive holds no
  // workbook (the message says what it holds and what to do), the sheet is not there
  // (the message lists those that are), or a part of it is damaged.
  explicit WorkbookReader(const std::string& path, std::string_view sheet = {},
                          const WorkbookLimits& limits = {});
  static WorkbookReader fromBytes(std::string_view bytes, std::string_view sheet = {},
                                  const WorkbookLimits& limits = {});
  WorkbookReader(WorkbookReader&&) noexcept;
  WorkbookReader& operator=(WorkbookReader&&) noexcept;
  ~WorkbookReader();

  // Reads the next row that holds something into cells, reusing their storage. Returns
  // false at the end of the sheet. Throws WorkbookError for damaged XML, a cell that says
  // it is a number and is not, a reference to a shared string that is not there, or a
  // limit met ("row 12: a cell longer than 1 MiB"); the rows before it have been returned.
  bool readRow(std::vector<WorkbookCell>& cells);

  // The sheet's row number of the row last returned (1 for the sheet's first row).
  std::uint64_t rowNumber() const noexcept;
  WorkbookFormat format() const noexcept;
  const std::string& sheetName() const noexcept;

  struct Impl;

 private:
  explicit WorkbookReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// "A1"-style name of a column: 0 is "A", 26 is "AA".
std::string columnName(std::size_t column);

}  // namespace payroll
