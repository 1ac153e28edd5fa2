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
  // The year's wages before this pay as a text; empty for none, and then ytd, if any.
  std::string_view ytdGross;
  std::optional<Extended> ytd;
  std::string_view futaRate;  // the FUTA rate in percent; empty for 0.6
};

// The results beyond the four that a run can be asked for.
struct ResultGroups {
  bool year = false;      // ss_wages and additional_medicare
  bool employer = false;  // employer_social_security, employer_medicare and futa
};

// The four results as amount texts without leading blanks, and those of the groups asked
// for; or, when the calculation refused the input, the message the window shows for it and
// empty texts.
struct PayResult {
  std::string withholding;
  std::string socialSecurity;
  std::string medicare;
  std::string net;
  std::string ssWages;             // Social Security wages T
  std::string additionalMedicare;  // A, 0.00 when none is withheld
  std::string employerSocialSecurity;
  std::string employerMedicare;
  std::string futa;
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
// The texts of the groups asked for are written too; the engine's values of the last
// calculation that was done stay in figures().
class PayCalculator {
 public:
  explicit PayCalculator(ResultGroups groups = {}) : groups_(groups) {}
  const PayResult& calculate(const PayInput& input);
  const PayFigures& figures() const noexcept { return figures_; }

 private:
  void fail(std::string_view message);

  ResultGroups groups_;
  CalculatorFields fields_;
  PayResult result_;
  PayFigures figures_;
};

// The four results one per line with the window's label names, then those of the groups,
// the amounts aligned on the right.
std::string resultLines(const PayResult& result, ResultGroups groups = {});

// The worksheet of a calculation that was done: the percentage method's steps, then Social
// Security, Medicare, the net and its sum, each with two decimals and, where that hides
// digits, the engine's value to 18 significant digits; and a line that says why when the
// net is not the sum of the amounts shown. Every value is the engine's own.
std::string worksheet(const PayResult& result, const PayFigures& figures, ResultGroups groups);

// A header and one row: withholding, social_security, medicare, net, the groups' columns,
// error.
std::string resultCsv(const PayResult& result, ResultGroups groups = {});

// The columns of a payroll file that the calculation reads: the name a header gives it,
// the input text it fills, and whether it must be there (one that need not takes the
// PayInput default when it is missing or its cell is empty).
struct InputColumn {
  std::string_view name;
  std::string_view PayInput::*text;
  bool required;
};
inline constexpr std::array<InputColumn, 7> InputColumns{{
    {"gross", &PayInput::gross, true},
    {"period", &PayInput::period, true},
    {"status", &PayInput::status, true},
    {"dependents", &PayInput::dependents, true},
    {"other", &PayInput::other, false},
    {"ss_rate", &PayInput::ssRate, false},
    {"ytd_gross", &PayInput::ytdGross, false},
}};
// The year-to-date column, whose presence asks for the year's results.
inline constexpr const InputColumn& YtdGrossColumn = InputColumns[6];

// The columns the results are written to, in the order they are appended; those of a
// group only when it is asked for.
struct ResultColumn {
  std::string_view name;
  std::string PayResult::*text;
  bool ResultGroups::*group = nullptr;  // nothing: always written
};
inline constexpr std::array<ResultColumn, 10> ResultColumns{{
    {"withholding", &PayResult::withholding},
    {"social_security", &PayResult::socialSecurity},
    {"medicare", &PayResult::medicare},
    {"net", &PayResult::net},
    {"ss_wages", &PayResult::ssWages, &ResultGroups::year},
    {"additional_medicare", &PayResult::additionalMedicare, &ResultGroups::year},
    {"employer_social_security", &PayResult::employerSocialSecurity, &ResultGroups::employer},
    {"employer_medicare", &PayResult::employerMedicare, &ResultGroups::employer},
    {"futa", &PayResult::futa, &ResultGroups::employer},
    {"error", &PayResult::error},
}};

// Whether the column is written with these groups.
constexpr bool isWritten(const ResultColumn& column, ResultGroups groups) {
  return column.group == nullptr || groups.*column.group;
}

// "gross, period, status and dependents": the required columns' names, for messages.
std::string requiredColumnNames();
// "other, ss_rate and ytd_gross".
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
// written in its place, and a second one of the same name is left out. The result columns
// are those of the groups asked for, and the year's too when the header has ytd_gross.
struct PayrollColumns {
  std::array<std::optional<std::size_t>, InputColumns.size()> input;
  ResultGroups groups;
  std::optional<std::size_t> ytdBy;  // the column whose value tells one employee's pays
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
// Throws it too when the column named ytdBy is not in the header.
PayrollColumns findColumns(const std::vector<std::string>& header, std::uint64_t line,
                           const ColumnNames& names = {}, char separator = ',',
                           ResultGroups groups = {}, const std::optional<std::string>& ytdBy = {});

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
  ResultGroups groups;  // the groups whose totals follow
  CentsTotal additionalMedicare;
  CentsTotal employerSocialSecurity;
  CentsTotal employerMedicare;
  CentsTotal futa;
  // With --ytd-by, each row in which an employee's wages went past a bound: the wages
  // before it were not past the bound (Y at most the bound), and part of this pay is
  // (Social Security wages below the gross; an Additional Medicare amount).
  struct Crossing {
    std::string employee;  // the value of the --ytd-by column
    std::uint64_t line;    // the row's line in the input
    std::int32_t bound;    // SocialSecurityWageBase or AdditionalMedicareThreshold
  };
  std::vector<Crossing> crossings;
};

// The summary as lines for standard error: the rows calculated and refused, then the
// totals under the window's labels, aligned on the right, then a line for each crossing.
std::string summaryLines(const PayrollSummary& summary);

struct PayrollOptions {
  std::optional<char> separator;  // nothing: found from the header line
  ColumnNames columns;
  bool totals = false;
  ResultGroups groups;
  // The rows are the year's pays in order, one employee's told by their value in the column
  // of this header name: a row without a ytd_gross text takes as its year to date the sum
  // of the gross of the employee's earlier rows that were calculated.
  std::optional<std::string> ytdBy;
  std::string futaRate;  // the FUTA rate in percent; empty for 0.6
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
