/*
 * Checks that WorkbookWriter writes a sheet that WorkbookReader, and LibreOffice where it is
 * installed, reads back with texts as texts and amounts as numbers, and that it reports errors.
 * writeResults builds a results sheet that the reading tests share. The writer is given rows by
 * writeRow and writes the file only on close, so a missing folder shows up only at close. Cells
 * flagged true are amounts; the others are texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "expect_error.hpp"
#include "temp_folder.hpp"
#include "workbook/workbook_reader.hpp"
#include "workbook/workbook_writer.hpp"

namespace payroll {
namespace {

using Cell = WorkbookWriter::Cell;

// A results sheet as payroll-calc writes one: given columns as text, results as amounts,
// an error row with empty results and its message.
void writeResults(const std::string& path) {
  WorkbookWriter writer(path, "Results");
  const std::vector<std::vector<Cell>> rows{
      {{"Employee"}, {"gross"}, {"withholding"}, {"net"}, {"error"}},
      {{"Jürgen Müller"}, {"834.56"}, {"-19.70", true}, {"701.02", true}, {""}},
      {{"Smith, Ann"}, {"1,250.00"}, {"", true}, {"", true}, {"Error in Gross Salary"}},
      {{"bad \xFF byte"}, {"500"}, {"-59.50", true}, {"402.25", true}, {""}},
  };
  // Rows are written in order, so the header becomes row 1 and an error in the third row would be
  // reported as row 3.
  for (const auto& row : rows) writer.writeRow(row);
  writer.close();
}

TEST(WorkbookWriter, WritesTextsAsTextAndAmountsAsNumbers) {
  test::TempFolder folder;
  const std::string path = (folder.path() / "results.xlsx").string();
  writeResults(path);
  WorkbookReader reader(path);
  EXPECT_EQ(reader.sheetName(), "Results");
  std::vector<std::vector<std::string>> texts;
  std::vector<std::vector<CellKind>> kinds;
  std::vector<WorkbookCell> cells;
  while (reader.readRow(cells)) {
    texts.emplace_back();
    kinds.emplace_back();
    for (const WorkbookCell& cell : cells) {
      texts.back().push_back(cell.text);
      kinds.back().push_back(cell.kind);
    }
  }
  // The reader drops a row's trailing empty cells, so rows with an empty error column come back
  // four cells long. Numbers come back without trailing zeros (-19.70 reads as -19.7). The byte
  // \xFF is not valid UTF-8 and comes back as U+FFFD.
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{
                       {"Employee", "gross", "withholding", "net", "error"},
                       {"Jürgen Müller", "834.56", "-19.7", "701.02"},
                       {"Smith, Ann", "1,250.00", "", "", "Error in Gross Salary"},
                       {"bad \xEF\xBF\xBD byte", "500", "-59.5", "402.25"}}));
  // The given gross stays text; the results are numbers.
  EXPECT_EQ(kinds[1], (std::vector<CellKind>{CellKind::Text, CellKind::Text, CellKind::Number,
                                             CellKind::Number}));
}

TEST(WorkbookWriter, RefusesATextLongerThanACellHolds) {
  test::TempFolder folder;
  WorkbookWriter writer((folder.path() / "long.xlsx").string());
  // One character past the 32,767 that a cell holds; the error is raised by writeRow itself,
  // before any close.
  const std::string text(32768, 'x');
  const std::vector<Cell> row{{text}};
  test::expectError<WorkbookError>(
      [&] { writer.writeRow(row); },
      "row 1: a text longer than a workbook cell holds (32,767 characters)");
}

TEST(WorkbookWriter, SaysWhenTheFileCannotBeWritten) {
  test::TempFolder folder;
  // The folder is never created, so the writer cannot create the file; the message carries the
  // library's own text after the path.
  const std::string path = (folder.path() / "no-such-folder" / "results.xlsx").string();
  WorkbookWriter writer(path);
  const std::vector<Cell> row{{"a"}};
  writer.writeRow(row);
  test::expectError<WorkbookError>([&] { writer.close(); },
                                   "cannot write the workbook " + path +
                                       ": Error creating output xlsx file. Usually a "
                                       "permissions error.");
}

#ifndef _WIN32
// LibreOffice opens the written workbook and finds the amounts as numbers: exported with
// every text cell quoted, the amounts stand unquoted, with their two decimals.
TEST(WorkbookWriter, LibreOfficeReadsTheAmountsAsNumbers) {
  // Looks for soffice on PATH and skips the test rather than failing where it is absent.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  }
  test::TempFolder folder;
  const std::string path = (folder.path() / "results.xlsx").string();
  writeResults(path);
  // cd makes the converted results.csv land in the temp folder, and HOME there keeps soffice's
  // user profile out of the real home.
  const std::string command =
      "cd '" + folder.path().string() + "' && HOME='" + folder.path().string() +
      "' soffice --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true' "
      "results.xlsx >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(folder.path() / "results.csv", std::ios::binary);
  std::stringstream csv;
  csv << in.rdbuf();
  // Unlike the reader's text, LibreOffice keeps the two decimals (-19.70), and empty amount cells
  // come out unquoted and empty.
  EXPECT_EQ(csv.str(),
            "\"Employee\",\"gross\",\"withholding\",\"net\",\"error\"\n"
            "\"Jürgen Müller\",\"834.56\",-19.70,701.02,\n"
            "\"Smith, Ann\",\"1,250.00\",,,\"Error in Gross Salary\"\n"
            "\"bad \xEF\xBF\xBD byte\",\"500\",-59.50,402.25,\n");
}
#endif

}  // namespace
}  // namespace payroll
