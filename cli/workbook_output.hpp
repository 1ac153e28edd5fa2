#pragma once

// The rows of a run written as an .xlsx workbook (-o NAME.xlsx): the input's columns as
// they were, the result columns as numbers shown with two decimals, error as text.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/payroll_run.hpp"
#include "workbook/workbook_writer.hpp"

namespace payroll {

class WorkbookOutput : public RowSink {
 public:
  // The workbook to be written at path, complete once finish() returns. Throws
  // IoError.
  explicit WorkbookOutput(const std::string& path);

  void format(const CsvFormat& format) override;
  void columns(const PayrollColumns& columns) override;
  void write(std::string_view rows, std::span<const std::size_t> rowEnds) override;

  // Writes the workbook; throws IoError.
  void finish();

 private:
  WorkbookWriter writer_;
  CsvFormat format_;
  std::vector<bool> amount_;  // by output column: a result that is an amount
  bool first_ = true;         // the block that starts with the preamble and header
  std::vector<std::string> fields_;
  std::vector<WorkbookWriter::Cell> cells_;
};

}  // namespace payroll
