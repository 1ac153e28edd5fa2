/*
 * Tests WorkbookReader and the helpers it rests on. Fixture workbooks from several spreadsheet
 * programs must read as the same texts as payroll.csv. Small xlsx and ods archives built with
 * test::writeZip check cell kinds, gaps, repeats and rich or escaped text. shownNumberText,
 * serialDateText and parseXmlNumber are checked on their own with worked values. fileKind and the
 * reader's refusals check that files which are not workbooks are named for what they are.
 * readSheet gathers a sheet into parallel tables, which the tests compare whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/csv.hpp"
#include "expect_error.hpp"
#include "row_name.hpp"
#include "temp_folder.hpp"
#include "workbook/file_kind.hpp"
#include "workbook/shown_number.hpp"
#include "workbook/workbook_reader.hpp"
#include "zip_maker.hpp"

namespace payroll {
namespace {

using test::PrintTo;

// The folder of the fixture files, given by the macro PAYROLL_WORKBOOK_FIXTURES.
const std::string Fixtures = PAYROLL_WORKBOOK_FIXTURES;

// Reads the whole file through its stream buffer, with its bytes unchanged.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The rows of a CSV file as texts.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The reader pulls its input through this callback, which fills up to `size` bytes and returns
  // how many it got: 0 at the end of the file.
  CsvReader reader([&](char* buffer, std::size_t size) {
    in.read(buffer, static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount());
  });
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> fields;
  while (reader.readRow(fields)) rows.push_back(fields);
  return rows;
}

// Texts and kinds hold one row for each row the reader gave and one entry per cell, index for
// index. rowNumbers holds each of those rows' own number in the sheet, which skips the numbers of
// empty rows that were left out.
struct Sheet {
  std::vector<std::vector<std::string>> texts;
  std::vector<std::vector<CellKind>> kinds;
  std::vector<std::uint64_t> rowNumbers;
  std::string name;
};

// Takes the reader by value, so callers move theirs in. The sheet's name is read before any row,
// and rowNumber() is read after each readRow(), giving the number of the row just read.
Sheet readSheet(WorkbookReader reader) {
  Sheet sheet;
  sheet.name = reader.sheetName();
  std::vector<WorkbookCell> cells;
  while (reader.readRow(cells)) {
    sheet.texts.emplace_back();
    sheet.kinds.emplace_back();
    for (const WorkbookCell& cell : cells) {
      sheet.texts.back().push_back(cell.text);
      sheet.kinds.back().push_back(cell.kind);
    }
    sheet.rowNumbers.push_back(reader.rowNumber());
  }
  return sheet;
}

// An empty `sheet` leaves the choice of sheet to the reader.
Sheet readFile(const std::string& path, std::string_view sheet = {}) {
  return readSheet(WorkbookReader(path, sheet));
}

// ---------------------------------------------------------------------------------------
// The spreadsheets' own files give the texts of the CSV they were made from.

struct SameAsCsv {
  const char* name;
  const char* workbook;
  WorkbookFormat format;
};

class WorkbookAsCsv : public testing::TestWithParam<SameAsCsv> {};

TEST_P(WorkbookAsCsv, GivesTheTextsOfItsCsv) {
  const SameAsCsv& row = GetParam();
  WorkbookReader reader(Fixtures + "/" + row.workbook);
  EXPECT_EQ(reader.format(), row.format);
  EXPECT_EQ(readSheet(std::move(reader)).texts, csvRows(Fixtures + "/payroll.csv"));
}

// Each writer stores numbers its own way: Gnumeric with 21 digits, another file with 17. All must
// still give the texts that payroll.csv holds, so the reader must show numbers as the sheet does,
// not as they are stored.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, WorkbookAsCsv,
    testing::Values(SameAsCsv{"LibreOffice xlsx", "payroll.xlsx", WorkbookFormat::Xlsx},
                    SameAsCsv{"LibreOffice ods", "payroll.ods", WorkbookFormat::Ods},
                    SameAsCsv{"Gnumeric xlsx with 21 digit doubles", "payroll-gnumeric.xlsx",
                              WorkbookFormat::Xlsx},
                    SameAsCsv{"Gnumeric ods", "payroll-gnumeric.ods", WorkbookFormat::Ods},
                    SameAsCsv{"xlsx with 17 digit doubles", "payroll-17digits.xlsx",
                              WorkbookFormat::Xlsx}),
    test::RowName());

TEST(WorkbookKinds, FormulaDateTruthValueAndTextAreTold) {
  for (const char* file : {"kinds.xlsx", "kinds.ods"}) {
    SCOPED_TRACE(file);
    const Sheet sheet = readFile(Fixtures + "/" + file);
    // Five rows. Counting from 0, rows 1 to 4 hold a formula, a date, a truth value and text, in
    // both formats alike.
    ASSERT_EQ(sheet.texts.size(), 5u);
    // The formula =250*2 by its cached value, a number.
    EXPECT_EQ(sheet.texts[1][1], "500");
    EXPECT_EQ(sheet.kinds[1][1], CellKind::Number);
    EXPECT_EQ(sheet.texts[2][1], "2015-12-31");
    EXPECT_EQ(sheet.kinds[2][1], CellKind::Date);
    EXPECT_EQ(sheet.texts[3][1], "TRUE");
    EXPECT_EQ(sheet.kinds[3][1], CellKind::Boolean);
    // Tabs and runs of spaces inside a text cell are kept as they are.
    EXPECT_EQ(sheet.texts[4][0], "Tab\tand  spaces");
    EXPECT_EQ(sheet.kinds[4][0], CellKind::Text);
    EXPECT_EQ(sheet.texts[4][2], "SemiMonthly");
  }
}

TEST(WorkbookSheets, ASheetIsChosenByNameInAnyCaseAndAMissingOneListsThem) {
  for (const char* file : {"two-sheets.xlsx", "two-sheets.ods"}) {
    SCOPED_TRACE(file);
    const std::string path = Fixtures + "/" + file;
    // With no name given, the reader opens kinds.csv.
    EXPECT_EQ(readFile(path).name, "kinds.csv");
    // The name matches in any case, and the sheet's name comes back spelled as the workbook spells
    // it.
    const Sheet payroll = readFile(path, "PAYROLL.csv");
    EXPECT_EQ(payroll.name, "payroll.csv");
    EXPECT_EQ(payroll.texts, csvRows(Fixtures + "/payroll.csv"));
    // A name that matches no sheet in full, such as "Payroll" without ".csv", is refused with
    // every sheet's name listed in quotes.
    test::expectError<WorkbookError>(
        [&] { readFile(path, "Payroll"); },
        "the workbook has no sheet named 'Payroll'; its sheets: 'kinds.csv', 'payroll.csv'");
  }
}

// ---------------------------------------------------------------------------------------
// What the sheet shows for a number, and for a date serial.

struct NumberRow {
  const char* name;
  double value;
  const char* shown;
};

class ShownNumber : public testing::TestWithParam<NumberRow> {};

TEST_P(ShownNumber, IsTheDoubleToFifteenDigits) {
  // A number is shown to fifteen significant digits, as a spreadsheet shows it. 834.55999999999995
  // rounds to 834.56, and 0.1 + 0.2, stored as 0.30000000000000004, rounds to 0.3.
  EXPECT_EQ(shownNumberText(GetParam().value), GetParam().shown);
}

// 1e15 takes exponent form, as does 1.5e-7, while 0.00001 is written out. The exponent carries a
// sign and at least two digits, as in 1.5E-07.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ShownNumber,
    testing::Values(NumberRow{"a 17 digit double is its two decimals", 834.55999999999995,
                              "834.56"},
                    NumberRow{"another one", 500.06999999999999, "500.07"},
                    NumberRow{"a sum that misses in binary", 0.1 + 0.2, "0.3"},
                    NumberRow{"a whole number has no decimals", 1250.0, "1250"},
                    NumberRow{"negative", -59.5, "-59.5"},
                    NumberRow{"negative zero is zero", -0.0, "0"},
                    NumberRow{"fifteen digits are kept", 123456789.012345, "123456789.012345"},
                    NumberRow{"the sixteenth is rounded", 0.1234567890123456, "0.123456789012346"},
                    NumberRow{"large numbers in exponent form", 1e15, "1E+15"},
                    NumberRow{"small ones written out down to 1E-05", 0.00001, "0.00001"},
                    NumberRow{"smaller ones in exponent form", 1.5e-7, "1.5E-07"}),
    test::RowName());

TEST(SerialDates, AreTheCalendarDatesOfTheSheetsEpoch) {
  EXPECT_EQ(serialDateText(42369), "2015-12-31");
  EXPECT_EQ(serialDateText(1), "1900-01-01");
  EXPECT_EQ(serialDateText(59), "1900-02-28");
  // Serial 60 is 29 February 1900, a day that never existed, so the serials from 61 on fall on the
  // true calendar.
  EXPECT_EQ(serialDateText(60), "1900-02-29");  // the day the 1900 system counts wrongly
  EXPECT_EQ(serialDateText(61), "1900-03-01");
  // The fraction of a day is a time: .5 is noon. Serial 0.75 has no date part and gives the time
  // alone, 18:00:00.
  EXPECT_EQ(serialDateText(42369.5), "2015-12-31 12:00:00");
  EXPECT_EQ(serialDateText(0.75), "18:00:00");
  // The second argument picks the 1904 system, where 0 is 1904-01-01. Its serial 40907 is the same
  // day as the 1900 system's 42369, 1462 days earlier in count.
  EXPECT_EQ(serialDateText(0, true), "1904-01-01");
  EXPECT_EQ(serialDateText(40907, true), "2015-12-31");
  // A negative serial is no date.
  EXPECT_EQ(serialDateText(-1), std::nullopt);
}

TEST(XmlNumbers, AreReadInTheCFormOnly) {
  // Only the C form is read: a point as the decimal mark, an optional sign and an optional
  // exponent. A comma, a leading blank or an empty text is refused.
  EXPECT_EQ(parseXmlNumber("834.55999999999995"), 834.56);
  EXPECT_EQ(parseXmlNumber("-1E+20"), -1e20);
  EXPECT_EQ(parseXmlNumber("+5"), 5.0);
  EXPECT_EQ(parseXmlNumber("834,56"), std::nullopt);
  EXPECT_EQ(parseXmlNumber(" 5"), std::nullopt);
  EXPECT_EQ(parseXmlNumber(""), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Files that are no workbook.

TEST(FileKinds, AreToldFromTheirBytes) {
  const auto kindOf = [](const char* file) {
    // Only the first FileKindPrefixBytes bytes are passed, as much as the reader looks at.
    return fileKind(fileBytes(Fixtures + "/" + file).substr(0, FileKindPrefixBytes));
  };
  EXPECT_EQ(kindOf("payroll.csv"), FileKind::Text);
  EXPECT_EQ(kindOf("payroll.xlsx"), FileKind::Zip);
  // xlsx and ods are both ZIP archives, so their first bytes do not tell them apart.
  EXPECT_EQ(kindOf("payroll.ods"), FileKind::Zip);
  EXPECT_EQ(kindOf("payroll.xls"), FileKind::Ole2);
  EXPECT_EQ(kindOf("payroll.pdf"), FileKind::Pdf);
  // A byte-order mark before the XML declaration still gives Xml.
  EXPECT_EQ(fileKind("\xEF\xBB\xBF<?xml version=\"1.0\"?><Workbook>"), FileKind::Xml);
  // Empty input counts as text.
  EXPECT_EQ(fileKind(""), FileKind::Text);
  EXPECT_EQ(unreadableFileMessage(FileKind::Ole2),
            "an Excel 97-2003 workbook (.xls) or another OLE2 compound file, which "
            "payroll-calc cannot read: save it as .xlsx, .ods or CSV and give that file");
  EXPECT_EQ(unreadableFileMessage(FileKind::Pdf),
            "a PDF document, which payroll-calc cannot read: save it as .xlsx, .ods or CSV "
            "and give that file");
  // Text gets no message, since CSV is one of the forms the program reads.
  EXPECT_EQ(unreadableFileMessage(FileKind::Text), std::nullopt);
}

TEST(NotAWorkbook, IsRefusedWithWhatItIs) {
  test::TempFolder folder;
  // An archive without a workbook part and a Word document are told apart by the parts they hold:
  // word/document.xml marks the Word document.
  const std::string zip = (folder.path() / "notes.zip").string();
  test::writeZip(zip, {{"notes.txt", "hello"}});
  test::expectError<WorkbookError>(
      [&] { WorkbookReader reader(zip); },
      "a ZIP archive without a workbook in it: save the sheet as .xlsx, .ods or CSV and give "
      "that file");
  const std::string docx = (folder.path() / "letter.docx").string();
  test::writeZip(docx, {{"word/document.xml", "<w/>"}});
  test::expectError<WorkbookError>(
      [&] { WorkbookReader reader(docx); },
      "a Word document (.docx): save the sheet as .xlsx, .ods or CSV and give that file");
  // A file that is not a ZIP archive at all gets the archive library's own reason, in parentheses.
  test::expectError<WorkbookError>(
      [&] { WorkbookReader reader(Fixtures + "/payroll.csv"); },
      "not a readable ZIP archive, so no .xlsx or .ods workbook (Not a zip archive)");
}

// ---------------------------------------------------------------------------------------
// The sheets' XML as other writers may write it: gaps, repeats, rich and escaped text.

TEST(XlsxSheet, KeepsGapsBetweenCellsAndTheSheetsRowNumbers) {
  test::TempFolder folder;
  const std::string path = (folder.path() / "gaps.xlsx").string();
  // Row 2 starts at C2, skips D2 and ends in F2, an empty cell that has only a style. Row 3 holds
  // nothing but such a cell. Row 9's cells have no r attribute, so they run on from column A.
  test::writeZip(
      path, test::xlsxParts("<row r=\"2\"><c r=\"C2\" t=\"s\"><v>1</v></c>"
                            "<c r=\"E2\"><v>7</v></c><c r=\"F2\" s=\"0\"/></row>"
                            "<row r=\"3\"><c r=\"A3\" s=\"0\"/></row>"
                            "<row r=\"9\"><c t=\"inlineStr\"><is><t>in</t><r><t>line</t></r>"
                            "<rPh><t>reading</t></rPh></is></c><c t=\"b\"><v>0</v></c>"
                            "<c t=\"e\"><v>#DIV/0!</v></c><c t=\"str\"><f>A1</f>"
                            "<v>a_x000D_b</v></c></row>",
                            "<si><t>zero</t></si><si><r><t>rich </t></r><r><t>text</t></r></si>"));
  const Sheet sheet = readFile(path);
  // The gaps before C2 and at D2 become empty texts, the empty F2 is dropped from the row's end,
  // and row 3 is dropped whole. Shared string 1 joins its runs into "rich text". The inline string
  // joins its t runs and leaves out the phonetic rPh. b with 0 reads FALSE, and the error keeps
  // its text. The formula cell gives its cached value, with _x000D_ turned back into a carriage
  // return.
  EXPECT_EQ(sheet.texts,
            (std::vector<std::vector<std::string>>{{"", "", "rich text", "", "7"},
                                                   {"inline", "FALSE", "#DIV/0!", "a\rb"}}));
  EXPECT_EQ(sheet.kinds[1], (std::vector<CellKind>{CellKind::Text, CellKind::Boolean,
                                                   CellKind::Error, CellKind::Text}));
  // The kept rows keep their sheet numbers, 2 and 9.
  EXPECT_EQ(sheet.rowNumbers, (std::vector<std::uint64_t>{2, 9}));
}

TEST(XlsxSheet, RefusesAMissingSharedStringAndANumberThatIsNone) {
  test::TempFolder folder;
  const std::string missing = (folder.path() / "missing.xlsx").string();
  // Shared strings count from 0, so a table of one string has no string 3.
  test::writeZip(missing, test::xlsxParts("<row r=\"4\"><c r=\"B4\" t=\"s\"><v>3</v></c></row>",
                                          "<si><t>only</t></si>"));
  test::expectError<WorkbookError>(
      [&] { readFile(missing); },
      "row 4: cell B4 refers to shared string 3, which the workbook does not have");
  const std::string number = (folder.path() / "number.xlsx").string();
  // A cell with no type is a number cell, and "12,5" is not a number in the C form that
  // parseXmlNumber reads.
  test::writeZip(number, test::xlsxParts("<row r=\"1\"><c r=\"A1\"><v>12,5</v></c></row>"));
  test::expectError<WorkbookError>([&] { readFile(number); },
                                   "row 1: cell A1 is a number cell holding '12,5'");
}

TEST(OdsSheet, RepeatsCellsAndRowsButNotTheEmptyOnesAtTheEnd) {
  test::TempFolder folder;
  const std::string path = (folder.path() / "repeats.ods").string();
  // The first row element stands for rows 1 to 3, each with one empty cell. The next stands for
  // rows 4 and 5, with 2 empty cells, the number twice and 16000 empty cells. Row 6 holds text
  // with a run of 3 blanks, a tab, a second paragraph and a comment. The last repeat fills rows 7
  // to 1048576 (6 + 1048570) with 16384 empty cells each.
  test::writeZip(
      path,
      test::odsParts(
          "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell/></table:table-row>"
          "<table:table-row table:number-rows-repeated=\"2\">"
          "<table:table-cell table:number-columns-repeated=\"2\"/>"
          "<table:table-cell office:value-type=\"float\" office:value=\"834.55999999999995\" "
          "table:number-columns-repeated=\"2\"><text:p>834.56</text:p></table:table-cell>"
          "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
          "<table:table-row><table:table-cell office:value-type=\"string\">"
          "<text:p>a<text:s text:c=\"3\"/>b<text:tab/>c</text:p><text:p>second</text:p>"
          "<office:annotation><text:p>a comment</text:p></office:annotation>"
          "</table:table-cell></table:table-row>"
          "<table:table-row table:number-rows-repeated=\"1048570\">"
          "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"));
  const Sheet sheet = readFile(path);
  // Empty rows, and the empty cells that end a row, are left out however often they repeat, while
  // every repeat of a filled cell is given. In row 6, text:s c="3" gives three blanks, text:tab
  // gives a tab, the second paragraph follows a line feed, and the annotation gives nothing.
  EXPECT_EQ(sheet.texts,
            (std::vector<std::vector<std::string>>{
                {"", "", "834.56", "834.56"}, {"", "", "834.56", "834.56"}, {"a   b\tc\nsecond"}}));
  // The left-out rows 1 to 3 still count, so the kept rows are numbered 4, 5 and 6.
  EXPECT_EQ(sheet.rowNumbers, (std::vector<std::uint64_t>{4, 5, 6}));
}

}  // namespace
}  // namespace payroll
