#pragma once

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

// The inputs of one calculation as texts, as a user types them into the window. Period
// and status are the window's choice names in any letter case.
struct PayInput {
  std::string gross;
  std::string other = "0";
  std::string dependents;
  std::string period;
  std::string status;
  std::string ssRate = "6.2";
};

// The four results as amount texts without their leading blanks; or, when the
// calculation refused the input, the message the window shows for it and four empty texts.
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
// messages as the window: "Unknown period '<text>'" and "Unknown status '<text>'" first,
// then the warning texts for the amounts and the conversion errors' messages, whole. Keeps
// its buffers between calls, so that a payroll of any length allocates nothing per row.
class PayCalculator {
 public:
  const PayResult& calculate(std::string_view gross, std::string_view other,
                             std::string_view dependents, std::string_view period,
                             std::string_view status, std::string_view ssRate);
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

// Where the columns of a payroll file are, found from its header by name, any letter
// case. other and ss_rate may be missing: their texts are then "0" and "6.2".
struct PayrollColumns {
  std::size_t gross = 0;
  std::size_t period = 0;
  std::size_t status = 0;
  std::size_t dependents = 0;
  std::optional<std::size_t> other;
  std::optional<std::size_t> ssRate;
  std::size_t count = 0;  // fields in the header, and so in every row
};

// Throws CsvError naming the header's line when a required column is missing or a known
// column is named twice.
PayrollColumns findColumns(const std::vector<std::string>& header, std::uint64_t line);

struct PayrollSummary {
  std::uint64_t rows = 0;
  std::uint64_t rowsWithErrors = 0;
};

// Reads a payroll from reader and writes it through write as CSV: every input column
// unchanged, then withholding, social_security, medicare, net and error. A row whose
// values the calculation refuses gets its message and empty results, and the run goes
// on. Malformed CSV (an empty input, a header without a required column, a row with more
// or fewer fields than the header, a quote problem) throws CsvError after the rows before
// it have been written. Output goes out in blocks of about 64 KiB and at the end.
PayrollSummary calculatePayroll(CsvReader& reader,
                                const std::function<void(std::string_view)>& write);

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

// Inputs larger than this get a progress bar on a terminal.
inline constexpr std::uint64_t ProgressMinBytes = 4 * 1024 * 1024;

// Runs a payroll from path ("-" for standard input) to standard output, reports a
// failure on standard error as "payroll-calc: <name>: <message>" and returns the exit
// status. The input is opened read-only and never written; a standard output that is the
// input file itself is refused before anything is written. With progress set, a progress
// bar is drawn on standard error when it is a terminal and the input is a regular file of
// more than ProgressMinBytes.
int runPayrollFile(const std::string& path, bool progress);

}  // namespace payroll
