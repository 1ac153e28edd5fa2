#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "row_name.hpp"
#include "temp_folder.hpp"
#include "workbook/workbook_reader.hpp"
#include "zip_maker.hpp"

namespace payroll {
namespace {

using test::PrintTo;

// What a child may grow by while it reads one hostile workbook: the limits let the reader
// hold a cell (1 MiB), a row (4 MiB), expat's buffer of a tag, the shared strings (limited
// to 4 MiB here, doubled as a string grows).
constexpr long MemoryBoundKiB = 32 * 1024;
// A line "Name:   N kB" of /proc/self/status.
long statusKiB(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

struct Outcome {
  std::string message;  // what the reader threw, or "no error"
  long grownKiB;        // the child's peak resident memory beyond its size at the start
};

// Reads the workbook to its end in a forked child and reports what stopped it and how
// much memory that cost: the child resets its peak resident size (clear_refs) and reports
// the peak it reached beyond its size at the start.
Outcome readInChild(const std::string& path, const WorkbookLimits& limits) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {"pipe failed", 0};
  // The heap the parent freed (the archive it made) goes back to the system first: the
  // child would otherwise reuse those resident pages without its size growing.
  malloc_trim(0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long startKiB = statusKiB("VmRSS");
    std::string message = "no error";
    try {
      WorkbookReader reader(path, {}, limits);
      std::vector<WorkbookCell> cells;
      while (reader.readRow(cells)) {
      }
    } catch (const WorkbookError& error) {
      message = error.message();
    } catch (const std::exception& error) {
      message = std::string("other error: ") + error.what();
    }
    message = std::to_string(statusKiB("VmHWM") - startKiB) + " " + message;
    const ssize_t written = write(pipeEnds[1], message.data(), message.size());
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string message;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"the child failed", 0};
  const std::size_t space = message.find(' ');
  return {message.substr(space + 1), std::stol(message.substr(0, space))};
}

WorkbookLimits withoutRatio() {
  WorkbookLimits limits;
  limits.maxRatio = std::numeric_limits<std::uint64_t>::max();
  return limits;
}

struct Hostile {
  const char* name;
  std::vector<std::pair<std::string, std::string>> (*parts)();
  zip_uint32_t level;
  WorkbookLimits limits;
  const char* message;
};

const Hostile HostileArchives[] = {
    {"a ZIP bomb of blanks",
     [] {
       return test::xlsxParts("<row r=\"1\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>" +
                              std::string(std::size_t{32} << 20, '\n'));
     },
     9,
     {},
     "the workbook's part xl/worksheets/sheet1.xml inflates more than 250 times its "
     "compressed size (a ZIP bomb?)"},
    {"more inflated bytes than allowed",
     [] {
       std::string rows;
       for (int i = 1; rows.size() < (std::size_t{16} << 20); ++i) {
         rows += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) +
                 "</v></c></row>";
       }
       return test::xlsxParts(rows);
     },
     1,
     [] {
       WorkbookLimits limits = withoutRatio();
       limits.maxUncompressedBytes = std::uint64_t{8} << 20;
       return limits;
     }(),
     "the workbook inflates to more than 8 MiB (a ZIP bomb?)"},
    {"a cell of 100 MB",
     [] {
       return test::xlsxParts("<row r=\"1\"><c t=\"inlineStr\"><is><t>" +
                              std::string(100'000'000, 'x') + "</t></is></c></row>");
     },
     1, withoutRatio(), "row 1: a cell longer than 1 MiB"},
    {"a row of many large cells",
     [] {
       std::string cells;
       for (int i = 0; i < 8; ++i) {
         cells += "<c t=\"inlineStr\"><is><t>" + std::string(900'000, 'x') + "</t></is></c>";
       }
       return test::xlsxParts("<row r=\"3\">" + cells + "</row>");
     },
     1, withoutRatio(), "row 3: a row longer than 4 MiB"},
    {"a huge shared strings table",
     [] {
       std::string strings;
       for (int i = 0; strings.size() < (std::size_t{16} << 20); ++i) {
         strings += "<si><t>" + std::to_string(i) + std::string(1000, 's') + "</t></si>";
       }
       return test::xlsxParts("<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", strings);
     },
     1,
     [] {
       WorkbookLimits limits = withoutRatio();
       limits.maxSharedStringsBytes = std::size_t{4} << 20;
       return limits;
     }(),
     "the workbook's shared strings take more than 4 MiB"},
    {"a tag of 100 MB",
     [] {
       return test::xlsxParts("<row r=\"1\"><c a=\"" + std::string(100'000'000, 'a') +
                              "\"><v>1</v></c></row>");
     },
     1, withoutRatio(),
     "the workbook's part xl/worksheets/sheet1.xml has an XML tag longer than 1 MiB"},
    {"entities that expand a billion times",
     [] {
       std::string doctype = "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">";
       for (char e = 'b'; e <= 'j'; ++e) {
         std::string value;
         for (int i = 0; i < 10; ++i) value += std::string("&") + static_cast<char>(e - 1) + ";";
         doctype += std::string("<!ENTITY ") + e + " \"" + value + "\">";
       }
       doctype += "]>";
       auto parts = test::xlsxParts("<row r=\"1\"><c t=\"str\"><v>&j;</v></c></row>");
       parts[2].second.insert(parts[2].second.find("<worksheet"), doctype);
       return parts;
     },
     1,
     {},
     "the workbook's part xl/worksheets/sheet1.xml has a document type declaration"},
    {"an ods row repeated a billion times",
     [] {
       return test::odsParts(
           "<table:table-row table:number-rows-repeated=\"1000000000\"><table:table-cell "
           "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>");
     },
     1,
     {},
     "row 1: more rows than a sheet holds (1048576)"},
    {"an ods cell of a billion blanks",
     [] {
       return test::odsParts(
           "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>"
           "<text:s text:c=\"1000000000\"/></text:p></table:table-cell></table:table-row>");
     },
     1,
     {},
     "row 1: a cell longer than 1 MiB"},
    {"an ods cell repeated past the last column",
     [] {
       return test::odsParts(
           "<table:table-row><table:table-cell table:number-columns-repeated=\"1000000000\" "
           "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>");
     },
     1,
     {},
     "row 1: a cell past the last column, XFD"},
};

class HostileArchive : public testing::TestWithParam<Hostile> {};

TEST_P(HostileArchive, IsRefusedWithinBoundedMemory) {
  const Hostile& row = GetParam();
  test::TempFolder folder;
  const std::string path = (folder.path() / "hostile.xlsx").string();
  test::writeZip(path, row.parts(), row.level);
  const Outcome outcome = readInChild(path, row.limits);
  EXPECT_EQ(outcome.message, row.message);
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's shadow and quarantine count as resident
  EXPECT_LT(outcome.grownKiB, MemoryBoundKiB);
#endif
  std::cout << "peak memory grew by " << outcome.grownKiB << " KiB\n";
}

INSTANTIATE_TEST_SUITE_P(Limits, HostileArchive, testing::ValuesIn(HostileArchives),
                         test::RowName());

}  // namespace
}  // namespace payroll
