#pragma once

// The run of a payroll: CSV rows in, the same rows with their results out, in blocks of
// whole rows. No file or platform call: the rows come from a CsvReader (or the sheet of a
// workbook, WorkbookRows) and go to a sink.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/csv.hpp"
#include "cli/payroll_columns.hpp"
#include "cli/payroll_summary.hpp"
#include "cli/shown_amount.hpp"
#include "cli/workbook_rows.hpp"

namespace payroll {

struct PayrollOptions {
  std::optional<char> separator;  // nothing: found from the header line
  ColumnNames columns;
  bool totals = false;
  ResultGroups groups;
  // The rows are the year's pays in order, one employee's told by their value in the column
  // of this header name: a row without a ytd_gross text takes as its year to date the sum
  // of the gross of the employee's earlier rows that were calculated.
  std::optional<std::string> ytdBy;
  std::string futaRate;  // the FUTA rate in percent; empty for 0.6
  // How amounts are read, with the reason for each refused one; nothing: strictly, and the
  // window's message alone.
  std::optional<AmountReading> amounts;
};

// Where a run's rows go, a block of whole rows at a time.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The input's format, once its header is read and before the first block.
  virtual void format(const CsvFormat& format) = 0;
  // What each output column holds, once the header is read and before the first block.
  virtual void columns(const PayrollColumns&) {}
  // A block of whole rows; rowEnds holds where each of them ends in rows, in order (the
  // last is rows.size()). A separator line before the header counts as a row.
  virtual void write(std::string_view rows, std::span<const std::size_t> rowEnds) = 0;
};

// Reads a payroll from reader and writes it to sink as CSV in the input's format
// (its separator, line ends, byte-order mark and separator line): every input field as it
// stood, then withholding, social_security, medicare, net and error, or those in the input
// columns of the same names. Empty lines and rows of empty fields are skipped. A row whose
// values the calculation refuses, or with more or fewer fields than the header, gets its
// message and empty results, and the run goes on. Malformed CSV (an empty input, a header
// without a required column, a quote problem, a row over the limit) throws CsvError after
// the rows before it have been written; so does a failure to read (an IoError from
// the reader's source). Output goes out in blocks of whole rows of about 64 KiB, and at the
// end.
PayrollSummary calculatePayroll(CsvReader& reader, RowSink& sink,
                                const PayrollOptions& options = {});
// The same over the rows of a sheet, written as CSV with the separator given (a comma by
// default) and line feeds. A date or a truth value in an amount column is the row's error,
// with its reason; a WorkbookError is thrown as an IoError.
PayrollSummary calculatePayroll(WorkbookRows& reader, RowSink& sink,
                                const PayrollOptions& options = {});
// The same with the blocks' bytes alone given to write.
PayrollSummary calculatePayroll(CsvReader& reader,
                                const std::function<void(std::string_view)>& write,
                                const PayrollOptions& options = {});

// The reader options calculatePayroll expects: the separator given, or found.
CsvReader::Options payrollReaderOptions(const PayrollOptions& options);

}  // namespace payroll
