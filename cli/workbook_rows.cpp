/*
 * Reads a sheet through WorkbookReader one row at a time. Each row is padded to the header's width
 * and given both as plain field texts and as CSV fields in raw_, with rawEnds_ marking where each
 * field ends. rawField() slices raw_ with those ends, and refusal() looks at the cell kinds of the
 * same row, so both describe only the row read last.
 */
#include "cli/workbook_rows.hpp"

#include <utility>

#include "durable/io_error.hpp"

namespace payroll {

WorkbookRows::WorkbookRows(WorkbookReader reader, char separator, std::function<void()> beforeRow)
    : reader_(std::move(reader)), beforeRow_(std::move(beforeRow)) {
  format_.separator = separator;
}

bool WorkbookRows::readRow(std::vector<std::string>& fields) {
  // Runs before the end-of-sheet check too, so it is called one more time than there are rows.
  if (beforeRow_) beforeRow_();
  try {
    if (!reader_.readRow(cells_)) return false;
  } catch (const WorkbookError& error) {
    failed_ = true;
    throw IoError(error.message());
  }
  // The first row read, the header, fixes the width. Example: a 5-cell header and a 3-cell row
  // give count_ 5, with fields 3 and 4 empty.
  if (width_ == 0) width_ = cells_.size();
  count_ = cells_.size() < width_ ? width_ : cells_.size();
  // fields only grows, so entries past count_ may be stale.
  if (fields.size() < count_) fields.resize(count_);
  raw_.clear();
  rawEnds_.clear();
  empty_ = true;
  for (std::size_t i = 0; i < count_; ++i) {
    std::string& field = fields[i];
    if (i < cells_.size()) {
      field.assign(cells_[i].text);
    } else {
      field.clear();
    }
    if (!field.empty()) empty_ = false;
    // Field i spans from the end of field i-1 (0 for the first) to rawEnds_[i].
    appendCsvField(raw_, field, format_.separator);
    rawEnds_.push_back(raw_.size());
  }
  return true;
}

std::string_view WorkbookRows::rawField(std::size_t i) const noexcept {
  if (i >= rawEnds_.size()) return {};
  const std::size_t begin = i == 0 ? 0 : rawEnds_[i - 1];
  return std::string_view(raw_).substr(begin, rawEnds_[i] - begin);
}

const char* WorkbookRows::refusal(std::size_t i) const noexcept {
  // Padding fields past the sheet's cells have no cell and are never refused.
  if (i >= cells_.size()) return nullptr;
  switch (cells_[i].kind) {
    case CellKind::Date:
      return "the cell holds a date";
    case CellKind::Boolean:
      return "the cell holds a truth value";
    case CellKind::Error:
      return "the cell holds a formula's error";
    default:
      return nullptr;
  }
}

}  // namespace payroll
