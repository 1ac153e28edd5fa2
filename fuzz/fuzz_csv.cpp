// The CSV reader and writer of payroll-calc, and the payroll run on top of them, over
// arbitrary bytes. Properties:
// - no crash, and the same rows and the same error whether the input comes in one piece or
//   in pieces of a few bytes (every place where a buffer can end);
// - an error names a line of the input: at least 1 and at most one more than its line
//   feeds, and what() is "line N: " and the message; row lines never go back;
// - every well-formed row read, written with appendCsvRow and read again, is the same
//   row, and all of them written one after the other read back as the same rows;
// - the payroll run either throws CsvError or writes a header and one row for every input
//   row, each of them the input's fields followed by the five result fields.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv.hpp"
#include "cli/payroll_calc.hpp"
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
  const std::uint64_t lineCount =
      1 + static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n'));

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

  // The payroll run over the same bytes.
  std::string output;
  CsvReader reader(from(input, chunk));
  try {
    calculatePayroll(reader, [&](std::string_view text) { output.append(text); });
  } catch (const CsvError& error) {
    check(error.line() >= 1 && error.line() <= lineCount, "a payroll error names a line",
          error.what());
    return 0;
  }
  check(!whole.errorLine && !whole.rows.empty(), "a payroll run ends well on well-formed CSV");
  const Reading results = readAll(output, output.size());
  check(!results.errorLine && results.rows.size() == whole.rows.size(),
        "the payroll output has the header and a row for each input row");
  for (std::size_t i = 0; i < whole.rows.size(); ++i) {
    const auto& in = whole.rows[i];
    const auto& out = results.rows[i];
    check(out.size() == in.size() + 5 && std::equal(in.begin(), in.end(), out.begin()),
          "each output row is the input row and five result fields");
  }
  return 0;
}
