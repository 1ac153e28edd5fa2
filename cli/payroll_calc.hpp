#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv.hpp"
#include "engine/calculate.hpp"

namespace payroll {

// The inputs of one calculation as texts, as a user types them into the window, viewed
// where the caller keeps them. Period and status are the window's choice names in any
// letter case. The defaults of other and ssRate are the texts used where no option gives
// them, or a payroll file has no such column or an empty cell.
struct PayInput {
  std::string_view gross;
  std::string_view other = "0";
  std::string_view dependents;
  std::string_view period;
  std::string_view status;
  std::string_view ssRate = "6.2";
};

// The four results as amount texts without leading blanks; or, when the calculation
// refused the input, the message the window shows for it and four empty texts.
struct PayResult {
  std::string withholding;
  std::string socialSecurity;
  std::string medicare;
  std::string net;
  std::string error;

  bool done() const noexcept { return error.empty(); }
};

// The selection of a choice name, any letter case; nothing for another text.
std::optional<Period> periodIndex(std::string_view name);
std::optional<Status> statusIndex(std::string_view name);

// Runs Calculate once for each set of input texts, with the same readers, rules and
// messages as the window: "Unknown period '<text>'" and "Unknown status '<text>'" (each
// with the names it accepts) first, then the warning texts for the amounts and the
// conversion errors' messages, whole. Keeps its buffers between calls, so that a payroll
// of any length allocates nothing per row.
class PayCalculator {
 public:
  const PayResult& calculate(const PayInput& input);

 private:
  void fail(std::string_view message);

  CalculatorFields fields_;
  PayResult result_;
};

// The four results one per line with the window's label names, the amounts aligned on
// the right.
std::string resultLines(const PayResult& result);

// A header and one row: withholding, social_security, medicare, net, error.
std::string resultCsv(const PayResult& result);

// The columns of a payroll file that the calculation reads: the name a header gives it,
// the input text it fills, and whether it must be there (one that need not takes the
// PayInput default when it is missing or its cell is empty).
struct InputColumn {
  std::string_view name;
  std::string_view PayInput::*text;
  bool required;
};
inline constexpr std::array<InputColumn, 6> InputColumns{{
    {"gross", &PayInput::gross, true},
    {"period", &PayInput::period, true},
    {"status", &PayInput::status, true},
    {"dependents", &PayInput::dependents, true},
    {"other", &PayInput::other, false},
    {"ss_rate", &PayInput::ssRate, false},
}};

// The columns the results are written to, in the order they are appended.
struct ResultColumn {
  std::string_view name;
  std::string PayResult::*text;
};
inline constexpr std::array<ResultColumn, 5> ResultColumns{{
    {"withholding", &PayResult::withholding},
    {"social_security", &PayResult::socialSecurity},
    {"medicare", &PayResult::medicare},
    {"net", &PayResult::net},
    {"error", &PayResult::error},
}};

// "gross, period, status and dependents": the required columns' names, for messages.
std::string requiredColumnNames();
// "other and ss_rate".
std::string optionalColumnNames();

// The header names a payroll's input columns are looked for by: each column's own name
// unless the user named another (--column gross="Gross Pay").
class ColumnNames {
 public:
  ColumnNames();
  // Looks for the column named column under header; false when column is no input column.
  bool rename(std::string_view column, std::string_view header);
  const std::string& of(const InputColumn& column) const;

 private:
  std::array<std::string, InputColumns.size()> header_;
};

// Where the columns of a payroll file are, found from its header by name, with the blanks
// around a header name ignored and in any letter case. Input columns follow InputColumns;
// a result column that the input already has (a payroll's own output fed back in) is
// written in its place, and a second one of the same name is left out.
struct PayrollColumns {
  std::array<std::optional<std::size_t>, InputColumns.size()> input;
  // What each output column holds: an input field, or a result (its index in ResultColumns);
  // a result in an input column keeps that column's header name.
  struct Cell {
    bool result;
    std::size_t index;
    std::optional<std::size_t> header = std::nullopt;
  };
  std::vector<Cell> output;
  std::size_t count = 0;  // fields in the header, and so in every row
};

// Throws CsvError naming the header's line when a required column is missing (listing the
// header's names, with a hint at the separator when there is only one) or a known column
// is named twice.
PayrollColumns findColumns(const std::vector<std::string>& header, std::uint64_t line,
                           const ColumnNames& names = {}, char separator = ',');

// A sum of amount texts in cents, exact; out of range once an amount is not a plain
// two-decimal number or the sum leaves 64 bits.
class CentsTotal {
 public:
  void add(std::string_view amount);
  // "1234.56", or "out of range".
  std::string text() const;

 private:
  std::int64_t cents_ = 0;
  bool outOfRange_ = false;
};

struct PayrollSummary {
  std::uint64_t rows = 0;
  std::uint64_t rowsWithErrors = 0;
  // Totals of the calculated rows, filled when the run is asked for them.
  CentsTotal gross;
  CentsTotal withholding;
  CentsTotal socialSecurity;
  CentsTotal medicare;
  CentsTotal net;
};

// The summary as lines for standard error: the rows calculated and refused, then the
// totals under the window's labels, aligned on the right.
std::string summaryLines(const PayrollSummary& summary);

struct PayrollOptions {
  std::optional<char> separator;  // nothing: found from the header line
  ColumnNames columns;
  bool totals = false;
};

// Reads a payroll from reader and writes it through write as CSV in the input's format
// (its separator, line ends, byte-order mark and separator line): every input field as it
// stood, then withholding, social_security, medicare, net and error, or those in the input
// columns of the same names. Empty lines and rows of empty fields are skipped. A row whose
// values the calculation refuses, or with more or fewer fields than the header, gets its
// message and empty results, and the run goes on. Malformed CSV (an empty input, a header
// without a required column, a quote problem, a row over the limit) throws CsvError after
// the rows before it have been written; so does a failure to read (an InputOutputError from
// the reader's source). Output goes out in blocks of whole rows of about 64 KiB, and at the
// end.
PayrollSummary calculatePayroll(CsvReader& reader,
                                const std::function<void(std::string_view)>& write,
                                const PayrollOptions& options = {});

// The reader options calculatePayroll expects: the separator given, or found.
CsvReader::Options payrollReaderOptions(const PayrollOptions& options);

// A failure to read the input or to write the output, with the system's message.
class InputOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exit statuses of payroll-calc.
inline constexpr int ExitDone = 0;       // every row calculated
inline constexpr int ExitRowErrors = 1;  // some rows, or the one calculation, refused
inline constexpr int ExitFailure = 2;    // usage, malformed CSV, input or output failure

// Writes all of text to the file descriptor; throws InputOutputError.
void writeAll(int fd, std::string_view text);

// Standard input, output and error as the program found them: a closed one is opened on
// /dev/null (NUL on Windows) at once, so that no file the program opens takes its number.
struct StandardStreams {
  bool inputClosed = false;
  bool outputClosed = false;
};
StandardStreams openClosedStandardStreams();

// Inputs larger than this get a progress bar on a terminal.
inline constexpr std::uint64_t ProgressMinBytes = 4 * 1024 * 1024;

struct RunOptions {
  PayrollOptions payroll;
  std::string output;  // a file written whole or not at all; empty for standard output
  bool progress = true;
  StandardStreams streams;
};

// Runs a payroll from path ("-" for standard input) to standard output or the output file,
// reports a failure on standard error as "payroll-calc: <name>: <message>" and returns the
// exit status; with totals asked for, writes the summary to standard error after a run
// that went to its end. The input is opened read-only and never written; an output that
// is the input file itself is refused before anything is written. The output always ends
// on a whole row: SIGTERM, SIGINT or SIGHUP (on Windows SIGTERM, Ctrl+C, Ctrl+Break or the
// console closing) finish the row being written and end the run by the signal; a failed
// write to a regular file cuts it back to its last whole row; an output file appears
// complete or not at all. With progress set, a progress bar is drawn on standard error when
// it is a terminal that the output does not go to and the input is a regular file of more
// than ProgressMinBytes.
int runPayrollFile(const std::string& path, const RunOptions& options);

}  // namespace payroll
