/*
 * Turns each block of CSV that a payroll run emits back into fields and writes them as rows of an
 * .xlsx workbook, so the workbook holds the same rows as the CSV output would. format() and
 * columns() must come before the first write(): the separator and the preamble length come from
 * the format, and the result columns that are amounts come from the columns. finish() closes the
 * writer, which completes the file. Every WorkbookError is rethrown as an IoError.
 */
#include "cli/workbook_output.hpp"

#include <cstring>

#include "durable/io_error.hpp"
#include "workbook/workbook_reader.hpp"

namespace payroll {

namespace {

WorkbookWriter startWriter(const std::string& path) {
  try {
    return WorkbookWriter(path);
  } catch (const WorkbookError& error) {
    throw IoError("cannot create the output: " + error.message());
  }
}

}  // namespace

WorkbookOutput::WorkbookOutput(const std::string& path) : writer_(startWriter(path)) {}

void WorkbookOutput::format(const CsvFormat& format) {
  format_ = format;
}

void WorkbookOutput::columns(const PayrollColumns& columns) {
  amount_.clear();
  for (const PayrollColumns::Cell& cell : columns.output) {
    // A result column counts as an amount unless its text is the error field, so error messages
    // stay text cells.
    amount_.push_back(cell.result && ResultColumns[cell.index].text != &PayResult::error);
  }
}

void WorkbookOutput::write(std::string_view rows, std::span<const std::size_t>) {
  // The rows come as the CSV the run writes: read back into their fields, without the
  // byte-order mark and separator line before the header.
  bool header = first_;
  if (first_) {
    // Only the first block starts with the preamble, so it is skipped once by its length.
    rows.remove_prefix(csvPreamble(format_).size());
    first_ = false;
  }
  CsvReader::Options options;
  options.separator = format_.separator;
  CsvReader reader(
      [&rows](char* buffer, std::size_t size) {
        const std::size_t n = size < rows.size() ? size : rows.size();
        std::memcpy(buffer, rows.data(), n);
        rows.remove_prefix(n);
        return n;
      },
      options);
  try {
    while (reader.readRow(fields_)) {
      cells_.clear();
      // fields_ is reused and may keep entries from a longer earlier row, so the count is capped
      // by fieldCount().
      for (std::size_t i = 0; i < reader.fieldCount() && i < fields_.size(); ++i) {
        // Header cells are never amounts, and neither are fields past the known output columns.
        cells_.push_back({fields_[i], !header && i < amount_.size() && amount_[i]});
      }
      writer_.writeRow(cells_);
      header = false;
    }
  } catch (const WorkbookError& error) {
    throw IoError("cannot write the output: " + error.message());
  }
}

void WorkbookOutput::finish() {
  try {
    writer_.close();
  } catch (const WorkbookError& error) {
    throw IoError("cannot write the output: " + error.message());
  }
}

}  // namespace payroll
