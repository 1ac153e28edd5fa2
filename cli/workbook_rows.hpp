#pragma once

// The rows of a workbook's sheet as a payroll run reads them: each cell's text as its field,
// and as a CSV field for the output, so that a sheet gives the rows its CSV export gives.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv.hpp"
#include "workbook/workbook_reader.hpp"

namespace payroll {

class WorkbookRows {
 public:
  // Rows from reader, to be written as CSV with this separator. beforeRow, when given, is
  // called before each row is read (it may throw to end the run).
  WorkbookRows(WorkbookReader reader, char separator, std::function<void()> beforeRow = {});

  // Reads the next row that holds something into fields; false at the end of the sheet. The
  // rows after the header have at least as many fields as it: a sheet keeps no empty cells
  // at a row's end. Throws IoError for a WorkbookError, noting it (failed()).
  bool readRow(std::vector<std::string>& fields);
  // The sheet's row number of the row last returned.
  std::uint64_t rowLine() const noexcept { return reader_.rowNumber(); }
  std::size_t fieldCount() const noexcept { return count_; }
  bool rowIsEmpty() const noexcept { return empty_; }
  void keepFields(std::size_t) noexcept {}
  // Field i as a CSV field in the output's format; empty past the row's end.
  std::string_view rawField(std::size_t i) const noexcept;
  const CsvFormat& format() const noexcept { return format_; }

  // Why cell i of the row last returned is no amount whatever its text ("the cell holds a
  // date"), or nullptr.
  const char* refusal(std::size_t i) const noexcept;
  // Whether the sheet could not be read to its end.
  bool failed() const noexcept { return failed_; }

 private:
  WorkbookReader reader_;
  std::function<void()> beforeRow_;
  CsvFormat format_;
  std::vector<WorkbookCell> cells_;
  std::size_t width_ = 0;  // the header's fields
  std::size_t count_ = 0;
  bool empty_ = false;
  bool failed_ = false;
  std::string raw_;
  std::vector<std::size_t> rawEnds_;
};

}  // namespace payroll
