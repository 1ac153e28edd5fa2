/*
 * Tests the CSV reader and writer and the input-file calls. Table-driven cases feed a CsvReader
 * through chunkedSource at several chunk sizes, so each result must come out the same however the
 * input is split across buffer refills. Each case gives the rows, the line each row starts on, and
 * the line and message of the first error. Further tests check the format the reader works out
 * from the first lines, the limits on fields and row bytes, that rows written by appendCsvRow read
 * back unchanged, and that a file with a UTF-8 name outside ASCII opens and reads through the
 * file_io calls.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunked_source.hpp"
#include "cli/csv.hpp"
#include "cli/file_io.hpp"
#include "row_name.hpp"

namespace payroll {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// One row of the CsvReading table: an input and all the reader should produce from it; maxRowBytes
// defaults to the reader's own limit, and only the last case lowers it, to 8, so that a short
// input can pass it.
struct Case {
  const char* name;
  std::string input;
  Rows rows;                         // the rows read before the end or the error
  std::vector<std::uint64_t> lines;  // the line each of them starts on
  std::uint64_t errorLine = 0;       // 0: the input ends without error
  std::string error = {};
  std::size_t maxRowBytes = CsvReader::MaxRowBytes;
};

// Lets gtest report a failing case by its name rather than by its fields, whose inputs hold
// control bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// What readAll collected: the rows and their start lines up to the end or the first CsvError, and
// that error's line and message, left at 0 and empty when none was thrown.
struct Outcome {
  Rows rows;
  std::vector<std::uint64_t> lines;
  std::uint64_t errorLine = 0;
  std::string error;
};

// Reads all of input, handing it to the reader chunk bytes at a time, so that every place
// where a buffer can end is crossed.
Outcome readAll(const std::string& input, std::size_t chunk, std::size_t maxRowBytes) {
  CsvReader reader(test::chunkedSource(input, chunk), maxRowBytes);
  Outcome outcome;
  std::vector<std::string> row;
  try {
    // rowLine is read right after each row is returned, giving the line that row started on, which
    // can be earlier than where the reader now stands when quoted line ends were inside it.
    while (reader.readRow(row)) {
      outcome.rows.push_back(row);
      outcome.lines.push_back(reader.rowLine());
    }
  } catch (const CsvError& error) {
    // The error ends the loop and the rows pushed before it stay, so a case lists only the rows
    // before the faulty one.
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
  // Chunks of 1, 2 and 3 bytes split each two- and three-byte sequence (CR LF, a doubled quote,
  // the byte-order mark) at every offset; input.size() + 1 hands over the whole input in one read.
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

// The reader's messages, compared exactly with CsvError::message().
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
        Case{"a carriage return on its own ends a row", "a\rb,c\r\n", {{"a"}, {"b", "c"}}, {1, 2}},
        Case{"carriage returns alone end every row and count as lines",
             "a,b\r\rc,\"d\re\"\rf",
             {{"a", "b"}, {"c", "d\re"}, {"f"}},
             {1, 3, 5}},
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

// What the reader finds out about a file's format: the separator from a "sep=" line or from
// the header, the first line end, the byte-order mark; and each field as it stood.
struct FormatCase {
  const char* name;
  std::string input;
  std::optional<char> given;  // the separator given, or nothing to find it
  // The expected format; in the table its braces list separator, line end, byte-order mark and
  // separator line, in that order.
  CsvFormat format;
  std::vector<std::string> header;
  std::vector<std::string> raw;  // the header's fields as they stood
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

class CsvFormatFound : public testing::TestWithParam<FormatCase> {};

TEST_P(CsvFormatFound, FromTheFirstLines) {
  const FormatCase& c = GetParam();
  // Only a byte at a time and the whole input: the format found must not depend on how the first
  // line arrives.
  for (const std::size_t chunk : {std::size_t{1}, c.input.size() + 1}) {
    // An empty separator option leaves the reader to find it; a given one wins even over a sep=
    // line.
    CsvReader reader(test::chunkedSource(c.input, chunk), CsvReader::Options{.separator = c.given});
    std::vector<std::string> row;
    ASSERT_TRUE(reader.readRow(row));
    EXPECT_EQ(row, c.header);
    std::vector<std::string> raw;
    // rawField(i) is field i of the row just read as it stood in the input, its quotes and doubled
    // quotes included.
    for (std::size_t i = 0; i < row.size(); ++i) raw.emplace_back(reader.rawField(i));
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(reader.format().separator, c.format.separator);
    EXPECT_EQ(reader.format().lineEnd, c.format.lineEnd);
    EXPECT_EQ(reader.format().byteOrderMark, c.format.byteOrderMark);
    EXPECT_EQ(reader.format().separatorLine, c.format.separatorLine);
  }
}

// In "a tie goes to the comma" the header holds one comma and one semicolon and the comma is
// chosen; in "bars" the input has no line end, and the line end expected is "\n".
INSTANTIATE_TEST_SUITE_P(
    Table, CsvFormatFound,
    testing::Values(
        FormatCase{"commas", "a,b;c\n1,2\n", {}, {',', "\n"}, {"a", "b;c"}, {"a", "b;c"}},
        FormatCase{"semicolons",
                   "a;b;\"c,d\"\r\n",
                   {},
                   {';', "\r\n"},
                   {"a", "b", "c,d"},
                   {"a", "b", "\"c,d\""}},
        FormatCase{"tabs", "a\tb\tc\r", {}, {'\t', "\r"}, {"a", "b", "c"}, {"a", "b", "c"}},
        FormatCase{"bars", "a|b|c", {}, {'|', "\n"}, {"a", "b", "c"}, {"a", "b", "c"}},
        FormatCase{"found from the header after empty lines",
                   "\n\na\tb,c\td\n",
                   {},
                   {'\t', "\n"},
                   {"a", "b,c", "d"},
                   {"a", "b,c", "d"}},
        FormatCase{"one column is a comma file", "gross\n", {}, {',', "\n"}, {"gross"}, {"gross"}},
        FormatCase{
            "a tie goes to the comma", "a,b;c\n", {}, {',', "\n"}, {"a", "b;c"}, {"a", "b;c"}},
        FormatCase{"separators inside quotes do not count",
                   "\"a;b;c\",d\n",
                   {},
                   {',', "\n"},
                   {"a;b;c", "d"},
                   {"\"a;b;c\"", "d"}},
        FormatCase{"a separator line names it",
                   "SEP=;\r\na,b;c\r\n",
                   {},
                   {';', "\r\n", false, true},
                   {"a,b", "c"},
                   {"a,b", "c"}},
        FormatCase{"a separator given wins over the line",
                   "sep=;\na;b,c\n",
                   ',',
                   {',', "\n", false, true},
                   {"a;b", "c"},
                   {"a;b", "c"}},
        FormatCase{"a byte-order mark before the separator line",
                   "\xEF\xBB\xBFsep=\t\na\tb\n",
                   {},
                   {'\t', "\n", true, true},
                   {"a", "b"},
                   {"a", "b"}},
        FormatCase{"quotes doubled stay doubled as they stood",
                   "\"O\"\"B\";x\n",
                   {},
                   {';', "\n"},
                   {"O\"B", "x"},
                   {"\"O\"\"B\"", "x"}}),
    test::RowName());

// A row of a million empty fields costs no more than the fields kept.
TEST(CsvLimits, FieldsBeyondTheKeptOnesAreCountedNotKept) {
  // A million commas make the second row 1,000,001 empty fields; maxRowBytes of 2,000,000 admits
  // it, while maxFields 3 keeps only three of them in the row.
  const std::string input = "a,b\n" + std::string(1'000'000, ',') + "\n,x\n";
  CsvReader reader(test::chunkedSource(input),
                   CsvReader::Options{.maxRowBytes = 2'000'000, .maxFields = 3});
  std::vector<std::string> row;
  ASSERT_TRUE(reader.readRow(row));
  EXPECT_FALSE(reader.rowIsEmpty());
  ASSERT_TRUE(reader.readRow(row));
  EXPECT_EQ(row.size(), 3u);
  EXPECT_EQ(reader.fieldCount(), 1'000'001u);
  // Every field of this row, kept or only counted, is empty; the third row ",x" then is not.
  EXPECT_TRUE(reader.rowIsEmpty());
  ASSERT_TRUE(reader.readRow(row));
  EXPECT_EQ(row, (std::vector<std::string>{"", "x"}));
  EXPECT_FALSE(reader.rowIsEmpty());
  EXPECT_FALSE(reader.readRow(row));
}

TEST(CsvLimits, SeparatorsCountTowardsTheRowLimit) {
  const Outcome outcome = readAll("a\n" + std::string(20, ',') + "\n", 7, 16);
  EXPECT_EQ(outcome.rows, (Rows{{"a"}}));
  EXPECT_EQ(outcome.errorLine, 2u);
  EXPECT_EQ(outcome.error, "row longer than 16 bytes (is a quote left open?)");
}

// Everything the writer writes reads back as the same rows.
TEST(CsvWriting, EveryRowReadsBackUnchanged) {
  // Rows at the reader's edges: a first field that looks like a separator line, a leading
  // byte-order mark, commas, quotes, each kind of line end, empty rows of one and two fields,
  // blanks, a tab and a NUL byte.
  const Rows rows = {
      {"SEP=|"},
      {"\xEF\xBB\xBF starts with a byte-order mark", "plain"},
      {"Smith, Ann", "O\"Brien", "\"\"", "two\nlines", "crlf\r\ninside", "lone\rcr"},
      {""},
      {"", ""},
      {" blanks kept ", "\t"},
      {std::string("nul\0byte", 8)},
      {"sep=;"},
  };
  std::string text;
  for (const auto& row : rows) {
    appendCsvRow(text, row);
  }
  // Read back whole and a byte at a time with the reader's default options, both must give the
  // rows exactly as written.
  EXPECT_EQ(readAll(text, text.size(), CsvReader::MaxRowBytes).rows, rows);
  EXPECT_EQ(readAll(text, 1, CsvReader::MaxRowBytes).rows, rows);
}

TEST(CsvWriting, QuotesOnlyWhereNeeded) {
  std::string text;
  appendCsvRow(text, {"Ann", "-57.86", "", "a,b", "say \"hi\""});
  // Only "a,b" (a comma) and say "hi" (quotes, doubled inside) are quoted; the empty field is
  // nothing between two commas.
  EXPECT_EQ(text, "Ann,-57.86,,\"a,b\",\"say \"\"hi\"\"\"\n");
}

TEST(CsvWriting, InTheFormatOfTheInput) {
  // With ';' as the separator, "c;d" is quoted and "a,b" is not, and the row ends with CR LF, as
  // in the format given.
  std::string text = csvPreamble({';', "\r\n", true, true});
  appendCsvRow(text, {"a,b", "c;d", "e"}, {';', "\r\n", true, true});
  EXPECT_EQ(text, "\xEF\xBB\xBFsep=;\r\na,b;\"c;d\";e\r\n");
  // A default format has no byte-order mark and no separator line, so its preamble is empty.
  EXPECT_EQ(csvPreamble({}), "");
}

// The input file is opened by its name as the program takes it, UTF-8 on every platform:
// on Windows through the wide-character calls, which hold names in any script.
TEST(InputFile, IsOpenedByAUtf8NameInAnyScript) {
  // The name mixes a letter with an umlaut and CJK characters, given as UTF-8 through a u8
  // literal.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     std::filesystem::path(u8"J\u00fcrgen \u5c71\u7530.csv");
  const std::string text = "gross,period,status,dependents\n500,Weekly,Single,0\n";
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  const std::u8string name = path.u8string();
  // The name is passed as the bytes of its UTF-8 form; a negative descriptor is a failure,
  // reported through errno.
  const int fd = openInputFile(std::string(name.begin(), name.end()));
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::optional<FileStatus> status = fileStatus(fd);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->type, FileType::Regular);
  EXPECT_EQ(status->size, static_cast<std::int64_t>(text.size()));
  // One byte more than the file holds is asked for, so readSome must return the file's size
  // without filling the buffer.
  std::string read(text.size() + 1, '\0');
  EXPECT_EQ(readSome(fd, read.data(), read.size()), static_cast<std::int64_t>(text.size()));
  read.resize(text.size());
  EXPECT_EQ(read, text);
  EXPECT_EQ(closeFile(fd), 0);
  // The file is removed only when every assertion before it passed, since a failed ASSERT returns
  // early.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace payroll
