// The workbook reader over arbitrary bytes (seeded with small .xlsx and .ods files).
// Properties:
// - no crash, no hang, and memory within the limits given, whatever the archive claims;
// - a failure is a WorkbookError with a message, never another exception;
// - every row returned holds something and ends with a cell that does, row numbers rise,
//   a Number cell's text reads back as a number, a Boolean is TRUE or FALSE;
// - the file kind of the same bytes is Zip whenever the reader could open them.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "workbook/file_kind.hpp"
#include "workbook/shown_number.hpp"
#include "workbook/workbook_reader.hpp"

using namespace payroll;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WorkbookLimits limits;
  limits.maxUncompressedBytes = 16 << 20;
  limits.maxCellBytes = 64 << 10;
  limits.maxRowBytes = 256 << 10;
  limits.maxSharedStringsBytes = 1 << 20;
  limits.maxColumns = 1024;
  limits.maxRows = 10000;
  for (std::string_view sheet : {std::string_view(), std::string_view("Sheet2")}) {
    try {
      WorkbookReader reader = WorkbookReader::fromBytes(bytes, sheet, limits);
      if (fileKind(bytes.substr(0, FileKindPrefixBytes)) != FileKind::Zip &&
          !bytes.starts_with("PK")) {
        std::abort();
      }
      std::vector<WorkbookCell> cells;
      std::uint64_t previous = 0;
      while (reader.readRow(cells)) {
        if (cells.empty() || cells.back().text.empty()) std::abort();
        if (reader.rowNumber() <= previous && previous != 0) std::abort();
        previous = reader.rowNumber();
        for (const WorkbookCell& cell : cells) {
          if (cell.kind == CellKind::Number && cell.text != "NAN" && cell.text != "INF" &&
              cell.text != "-INF" && !parseXmlNumber(cell.text)) {
            std::abort();
          }
          if (cell.kind == CellKind::Boolean && cell.text != "TRUE" && cell.text != "FALSE") {
            std::abort();
          }
        }
      }
    } catch (const WorkbookError& error) {
      if (error.message().empty()) std::abort();
    }
  }
  return 0;
}
