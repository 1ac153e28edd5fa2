#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace payroll {

// Writes one sheet of an .xlsx workbook a row at a time, in constant memory: each row goes
// to a temporary file as it is written, and close() packs the workbook. Texts are UTF-8
// (a byte that is not is written as U+FFFD); amounts are written as numbers shown with two
// decimals (number format 0.00), so that the sheet can add them up.
class WorkbookWriter {
 public:
  struct Cell {
    std::string_view text;
    bool amount = false;  // a number, when the text is one ("-59.50"); else text
  };

  // The workbook to be written at path (created or replaced when close() runs), with one
  // sheet of this name. Throws WorkbookError when it cannot be started.
  explicit WorkbookWriter(const std::string& path, const std::string& sheetName = "Sheet1");
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;
  // Without close(), the workbook is not written.
  ~WorkbookWriter();

  // Appends a row. Throws WorkbookError past the last row a sheet holds (1,048,576) or
  // the last column (16,384), or for a text longer than a cell holds (32,767 characters).
  void writeRow(std::span<const Cell> cells);
  // Writes the workbook. Throws WorkbookError naming what failed (the file cannot be
  // created, the disk is full).
  void close();

  static constexpr std::uint32_t MaxRows = 1048576;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace payroll
