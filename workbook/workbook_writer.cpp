/*
 * Writes a one-sheet .xlsx through libxlsxwriter in constant-memory mode. The constructor opens
 * the workbook, its sheet and a two-decimal number format, writeRow places each cell at the
 * current row, and close packs the file. Text passes through xmlText, which uses utf8Sequence to
 * replace bad bytes and forbidden control characters with U+FFFD. Impl holds the library handles,
 * the next zero-based row and a buffer reused for every cleaned text. The file is written only if
 * close runs.
 */
#include "workbook/workbook_writer.hpp"

#include <xlsxwriter.h>

#include <charconv>
#include <string>
#include <vector>

#include "workbook/workbook_reader.hpp"

namespace payroll {

namespace {

// The length in bytes of the valid UTF-8 sequence at the start of text, 0 for none.
std::size_t utf8Sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return 1;
  std::size_t length = 0;
  unsigned minimum = 0;
  unsigned code = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    minimum = 0x80;
    code = first & 0x1Fu;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    minimum = 0x800;
    code = first & 0x0Fu;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    minimum = 0x10000;
    code = first & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as invalid.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0, below the
  // minimum 0x80, so it yields 0.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The text as valid UTF-8, without the control characters XML cannot hold.
const std::string& xmlText(std::string_view text, std::string& buffer) {
  buffer.clear();
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8Sequence(text.substr(i));
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Each invalid byte becomes one U+FFFD and the scan resumes at the next byte, so a truncated
    // "E2 82" at the end yields two replacement characters.
    if (length == 0) {
      buffer += "\xEF\xBF\xBD";
      ++i;
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      buffer += "\xEF\xBF\xBD";
      ++i;
    } else {
      buffer.append(text.substr(i, length));
      i += length;
    }
  }
  return buffer;
}

std::string failure(lxw_error error) {
  return lxw_strerror(error);
}

}  // namespace

struct WorkbookWriter::Impl {
  std::string path;
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* amount = nullptr;
  std::uint32_t row = 0;
  std::string buffer;
};

WorkbookWriter::WorkbookWriter(const std::string& path, const std::string& sheetName)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;  // a sheet of a million rows passes 4 GiB unpacked
  impl_->workbook = workbook_new_opt(impl_->path.c_str(), &options);
  if (impl_->workbook == nullptr) throw WorkbookError("cannot start a workbook");
  impl_->sheet = workbook_add_worksheet(impl_->workbook, sheetName.c_str());
  // When the library refuses the name it returns null, and the sheet takes the library's default
  // name instead of failing.
  if (impl_->sheet == nullptr) {
    impl_->sheet = workbook_add_worksheet(impl_->workbook, nullptr);
  }
  impl_->amount = workbook_add_format(impl_->workbook);
  if (impl_->sheet == nullptr || impl_->amount == nullptr) {
    throw WorkbookError("cannot start a workbook");
  }
  format_set_num_format(impl_->amount, "0.00");
}

WorkbookWriter::~WorkbookWriter() {
  if (impl_ && impl_->workbook != nullptr) {
    // Nothing is written: the workbook is only freed, its temporary files removed.
    lxw_workbook_free(impl_->workbook);
  }
}

void WorkbookWriter::writeRow(std::span<const Cell> cells) {
  Impl& impl = *impl_;
  // row is zero-based, so it reaches MaxRows once 1,048,576 rows are written.
  if (impl.row >= MaxRows) {
    throw WorkbookError("more rows than a workbook sheet holds (1,048,576): write CSV instead");
  }
  if (cells.size() > 16384) {
    throw WorkbookError("more columns than a workbook sheet holds (16,384)");
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    // An empty text writes no cell, leaving it blank.
    if (cell.text.empty()) continue;
    const auto column = static_cast<lxw_col_t>(i);
    if (cell.amount) {
      double value = 0;
      const char* end = cell.text.data() + cell.text.size();
      auto [stop, error] = std::from_chars(cell.text.data(), end, value);
      // Only a text parsed whole becomes a number: "-59.50" does, while "59.50 EUR" stops early
      // and falls through to a text cell.
      if (error == std::errc() && stop == end) {
        const lxw_error written =
            worksheet_write_number(impl.sheet, impl.row, column, value, impl.amount);
        if (written != LXW_NO_ERROR) throw WorkbookError(failure(written));
        continue;
      }
    }
    const lxw_error written = worksheet_write_string(
        impl.sheet, impl.row, column, xmlText(cell.text, impl.buffer).c_str(), nullptr);
    if (written == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
      // row + 1 is the sheet's one-based row number.
      throw WorkbookError("row " + std::to_string(impl.row + 1) +
                          ": a text longer than a workbook cell holds (32,767 characters)");
    }
    if (written != LXW_NO_ERROR) throw WorkbookError(failure(written));
  }
  // The row advances even when every cell is empty, so such a row stays blank in the sheet.
  ++impl.row;
}

void WorkbookWriter::close() {
  Impl& impl = *impl_;
  lxw_workbook* workbook = impl.workbook;
  // The handle is cleared before closing, so the destructor never frees it again, even when
  // workbook_close fails.
  impl.workbook = nullptr;
  const lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR) {
    throw WorkbookError("cannot write the workbook " + impl.path + ": " + failure(error));
  }
}

}  // namespace payroll
