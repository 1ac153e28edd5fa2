#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/csv.hpp"
#include "row_name.hpp"

namespace payroll {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Case {
  const char* name;
  std::string input;
  Rows rows;                         // the rows read before the end or the error
  std::vector<std::uint64_t> lines;  // the line each of them starts on
  std::uint64_t errorLine = 0;       // 0: the input ends without error
  std::string error = {};
  std::size_t maxRowBytes = CsvReader::MaxRowBytes;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

struct Outcome {
  Rows rows;
  std::vector<std::uint64_t> lines;
  std::uint64_t errorLine = 0;
  std::string error;
};

// Reads all of input, handing it to the reader chunk bytes at a time, so that every place
// where a buffer can end is crossed.
Outcome readAll(const std::string& input, std::size_t chunk, std::size_t maxRowBytes) {
  std::size_t offset = 0;
  CsvReader reader(
      [&](char* buffer, std::size_t size) {
        const std::size_t count = std::min({size, chunk, input.size() - offset});
        std::copy_n(input.data() + offset, count, buffer);
        offset += count;
        return count;
      },
      maxRowBytes);
  Outcome outcome;
  std::vector<std::string> row;
  try {
    while (reader.readRow(row)) {
      outcome.rows.push_back(row);
      outcome.lines.push_back(reader.rowLine());
    }
  } catch (const CsvError& error) {
    outcome.errorLine = error.line();
    outcome.error = error.message();
    EXPECT_EQ(std::string(error.what()),
              "line " + std::to_string(error.line()) + ": " + error.message());
  }
  return outcome;
}

class CsvReading : public testing::TestWithParam<Case> {};

TEST_P(CsvReading, ReadsRowsAndNamesTheLineOfAFault) {
  const Case& c = GetParam();
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.input.size() + 1}) {
    SCOPED_TRACE("read " + std::to_string(chunk) + " bytes at a time");
    const Outcome outcome = readAll(c.input, chunk, c.maxRowBytes);
    EXPECT_EQ(outcome.rows, c.rows);
    EXPECT_EQ(outcome.lines, c.lines);
    EXPECT_EQ(outcome.errorLine, c.errorLine);
    EXPECT_EQ(outcome.error, c.error);
  }
}

const std::string OpenQuote = "unterminated quoted field";
const std::string AfterQuote = "text after the closing quote of a field";
const std::string InnerQuote =
    "quote inside an unquoted field (a field holding quotes must be quoted, and its quotes "
    "doubled)";

INSTANTIATE_TEST_SUITE_P(
    Table, CsvReading,
    testing::Values(
        Case{"line feeds end rows", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        Case{"carriage return and line feed end rows",
             "a,b\r\nc,d\r\n",
             {{"a", "b"}, {"c", "d"}},
             {1, 2}},
        Case{"the last row needs no line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        Case{"a quoted field holds commas", "\"Smith, Ann\",900\n", {{"Smith, Ann", "900"}}, {1}},
        Case{"a doubled quote is one quote",
             "\"say \"\"hi\"\"\",\"\"\"\"\n",
             {{"say \"hi\"", "\""}},
             {1}},
        Case{"a quoted field holds line ends unchanged",
             "\"a\nb\",\"c\r\nd\"\r\ne\n",
             {{"a\nb", "c\r\nd"}, {"e"}},
             {1, 4}},
        Case{"empty fields", ",,\n,\n", {{"", "", ""}, {"", ""}}, {1, 2}},
        Case{"a quoted empty field is a row", "\"\"\n", {{""}}, {1}},
        Case{"a trailing comma ends with an empty field", "a,\n", {{"a", ""}}, {1}},
        Case{"a byte-order mark at the start is skipped",
             "\xEF\xBB\xBFgross,period\n1,2\n",
             {{"gross", "period"}, {"1", "2"}},
             {1, 2}},
        Case{"a byte-order mark later is data",
             "a\n\xEF\xBB\xBF\n",
             {{"a"}, {"\xEF\xBB\xBF"}},
             {1, 2}},
        Case{"a carriage return on its own is data", "a\rb,c\r\n", {{"a\rb", "c"}}, {1}},
        Case{"empty lines are skipped and counted", "\n\r\na\n\n\nb\n", {{"a"}, {"b"}}, {3, 6}},
        Case{
            "NUL bytes are kept", std::string("a\0b,c\n", 6), {{std::string("a\0b", 3), "c"}}, {1}},
        Case{"an empty input has no rows", "", {}, {}},
        Case{"an unterminated quote names the line it opened on",
             "a\nb\n\"c,\nd\n",
             {{"a"}, {"b"}},
             {1, 2},
             3,
             OpenQuote},
        Case{"text after a closing quote", "a\n\"b\"c,d\n", {{"a"}}, {1}, 2, AfterQuote},
        Case{"a blank after a closing quote", "\"b\" ,c\n", {}, {}, 1, AfterQuote},
        Case{"a quote inside an unquoted field", "a\nb\"c\n", {{"a"}}, {1}, 2, InnerQuote},
        Case{"line ends inside quotes count as lines",
             "\"a\nb\nc\",x\nd\"e\n",
             {{"a\nb\nc", "x"}},
             {1},
             4,
             InnerQuote},
        Case{"a row longer than the limit names its first line",
             "abc\n\"0123\n456789\"\n",
             {{"abc"}},
             {1},
             2,
             "row longer than 8 bytes (is a quote left open?)",
             8}),
    test::RowName());

// Everything the writer writes reads back as the same rows.
TEST(CsvWriting, EveryRowReadsBackUnchanged) {
  const Rows rows = {
      {"\xEF\xBB\xBF starts with a byte-order mark", "plain"},
      {"Smith, Ann", "O\"Brien", "\"\"", "two\nlines", "crlf\r\ninside", "lone\rcr"},
      {""},
      {"", ""},
      {" blanks kept ", "\t"},
      {std::string("nul\0byte", 8)},
  };
  std::string text;
  for (const auto& row : rows) {
    appendCsvRow(text, row);
  }
  EXPECT_EQ(readAll(text, text.size(), CsvReader::MaxRowBytes).rows, rows);
  EXPECT_EQ(readAll(text, 1, CsvReader::MaxRowBytes).rows, rows);
}

TEST(CsvWriting, QuotesOnlyWhereNeeded) {
  std::string text;
  appendCsvRow(text, {"Ann", "-57.86", "", "a,b", "say \"hi\""});
  EXPECT_EQ(text, "Ann,-57.86,,\"a,b\",\"say \"\"hi\"\"\"\n");
}

}  // namespace
}  // namespace payroll
