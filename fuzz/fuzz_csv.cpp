// The CSV reader and writer of payroll-calc, and the payroll run on top of them, over
// arbitrary bytes. Properties:
// - no crash, and the same rows and the same error whether the input comes in one piece or
//   in pieces of a few bytes (every place where a buffer can end);
// - an error names a line of the input: at least 1 and at most one more than its line
//   ends (a line feed, a carriage return and line feed, a carriage return alone), and what()
//   is "line N: " and the message; row lines never go back;
// - every well-formed row read, written with appendCsvRow and read again, is the same
//   row, and all of them written one after the other read back as the same rows;
// - the payroll run, with the separator found from the header, writes whole rows only: every
//   block it writes ends with a line end, and what it wrote reads back as rows of the output
//   header's width, whether it ended well or with CsvError;
// - the run over a year (the year's and the employer's columns, --ytd-by the header's first
//   column) does the same, and writes as many rows as the plain run.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv.hpp"
#include "cli/payroll_run.hpp"
#include "reference.hpp"

using namespace payroll;
using namespace payroll::fuzz;

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Reading {
  Rows rows;
  std::vector<std::uint64_t> lines;
  std::optional<std::uint64_t> errorLine;
  std::string error;
};

CsvReader::Source from(std::string_view text, std::size_t chunk) {
  return [text, chunk, offset = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t count = std::min({size, chunk, text.size() - offset});
    std::copy_n(text.data() + offset, count, buffer);
    offset += count;
    return count;
  };
}

Reading readAll(std::string_view text, std::size_t chunk) {
  CsvReader reader(from(text, chunk));
  Reading reading;
  std::vector<std::string> row;
  try {
    while (reader.readRow(row)) {
      reading.rows.push_back(row);
      reading.lines.push_back(reader.rowLine());
    }
  } catch (const CsvError& error) {
    reading.errorLine = error.line();
    reading.error = error.what();
    check(reading.error == "line " + std::to_string(error.line()) + ": " + error.message(),
          "what() is the line and the message", reading.error);
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::uint64_t lineCount = 1;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n' || (input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n'))) {
      ++lineCount;
    }
  }

  const Reading whole = readAll(input, input.size() + 1);
  const std::size_t chunk = size == 0 ? 1 : data[0] % 5 + 1;
  const Reading pieces = readAll(input, chunk);
  check(pieces.rows == whole.rows && pieces.lines == whole.lines &&
            pieces.errorLine == whole.errorLine && pieces.error == whole.error,
        "the same rows and error whatever the pieces the input comes in");

  if (whole.errorLine) {
    check(*whole.errorLine >= 1 && *whole.errorLine <= lineCount, "an error names a line",
          whole.error);
  }
  std::uint64_t previous = 0;
  for (const std::uint64_t line : whole.lines) {
    check(line > previous && line <= lineCount, "row lines go forward within the input");
    previous = line;
  }

  std::string all;
  for (const auto& row : whole.rows) {
    check(!row.empty(), "a row has at least one field");
    std::string one;
    appendCsvRow(one, row);
    const Reading again = readAll(one, one.size());
    check(!again.errorLine && again.rows.size() == 1 && again.rows[0] == row,
          "a written row reads back as the same row", one);
    all += one;
  }
  const Reading again = readAll(all, 3);
  check(!again.errorLine && again.rows == whole.rows, "the written rows read back together", all);

  // The payroll run over the same bytes: its output, in lines, or nothing when it wrote none.
  const auto payrollRows = [&](const PayrollOptions& options) -> std::optional<std::size_t> {
    std::string output;
    bool wholeBlocks = true;
    CsvReader reader(from(input, chunk), payrollReaderOptions(options));
    try {
      calculatePayroll(
          reader,
          [&](std::string_view text) {
            wholeBlocks = wholeBlocks && (text.ends_with('\n') || text.ends_with('\r'));
            output.append(text);
          },
          options);
    } catch (const CsvError& error) {
      check(error.line() >= 1 && error.line() <= lineCount, "a payroll error names a line",
            error.what());
    }
    check(wholeBlocks, "every block of the payroll output ends with a line end");
    if (output.empty()) return std::nullopt;
    CsvReader results(from(output, output.size() + 1), CsvReader::Options{.separator = {}});
    std::vector<std::string> row;
    check(results.readRow(row), "the payroll output starts with its header");
    const std::size_t width = results.fieldCount();
    std::size_t rows = 1;
    while (results.readRow(row)) {
      check(results.fieldCount() == width, "each output row has the header's width", output);
      ++rows;
    }
    return rows;
  };
  const std::optional<std::size_t> plain = payrollRows({});
  PayrollOptions year;
  year.groups = {.year = true, .employer = true};
  // The header as the payroll run reads it, its separator found.
  CsvReader headerReader(from(input, input.size() + 1), payrollReaderOptions(year));
  std::vector<std::string> header;
  try {
    if (headerReader.readRow(header) && !header.empty()) year.ytdBy = header.front();
  } catch (const CsvError&) {
    // No header to take a column from: the run says so itself.
  }
  year.futaRate = size > 1 && data[1] % 2 == 0 ? "2.1" : "";
  const std::optional<std::size_t> yearRows = payrollRows(year);
  check(!plain || !yearRows || *plain == *yearRows,
        "the run over a year writes as many rows as the plain run");
  return 0;
}
