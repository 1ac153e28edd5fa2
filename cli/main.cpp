// payroll-calc: the window's calculation from a terminal or a script, for one employee
// from options or for a whole payroll from a CSV file.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <clocale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/payroll_calc.hpp"
#include "cli/posix_io.hpp"
#include "engine/numbers.hpp"

namespace {

constexpr const char* Description =
    "Works out the 2015 US federal withholding, Social Security, Medicare and net pay\n"
    "exactly as the Talvex Withholding Tax 2015 window does: for one employee from the\n"
    "options, or for a whole payroll from a CSV FILE (- for standard input).";

std::string footer() {
  return "\nExamples:\n"
         "  payroll-calc --gross 500.07 --period weekly --status single --dependents 1\n"
         "  payroll-calc payroll.csv > results.csv\n"
         "  payroll-calc -o results.csv --summary payroll.csv\n"
         "  payroll-calc --ytd-by employee --employer --summary year.csv > results.csv\n"
         "  payroll-calc --gross 3000 --period weekly --status single --dependents 0 \\\n"
         "      --ytd-gross 117000 --explain\n"
         "\n"
         "The CSV header names the columns " +
         payroll::requiredColumnNames() + ",\nand optionally " + payroll::optionalColumnNames() +
         ", in any order and letter case\n"
         "(--column names them otherwise); other columns are copied unchanged.\n"
         "The separator (comma, semicolon, tab or bar) is found from the header\n"
         "unless -d or -t gives it.\n"
         "Periods: Weekly, BiWeekly, SemiMonthly, Monthly. Statuses: Single, Married.\n"
         "Without FILE and calculation options, standard input is read when it is no\n"
         "terminal.\n"
         "\n"
         "Exit status: 0 all calculated, 1 some rows (or the one calculation) refused,\n"
         "2 usage error, malformed CSV, or a file that cannot be read or written.\n"
         "See payroll-calc(1).\n";
}

// The separator of -d: one byte, or \t for a tab; a quote or a line end cannot separate.
std::optional<char> separatorNamed(const std::string& text) {
  if (text == "\\t") return '\t';
  if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n') {
    return std::nullopt;
  }
  return text[0];
}

// CLI11 2.1 takes "--name=" with nothing after the sign as "--name" alone, and then takes
// the next argument as the value: "--dependents= --period Weekly" would read "--period" as
// the dependents. Splitting it into "--name" and an empty argument gives the empty text,
// which the calculation then answers as the window does.
std::vector<std::string> withEmptyValuesSplit(int argc, char** argv) {
  std::vector<std::string> args;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      options = false;
    }
    if (options && i > 0 && arg.starts_with("--") && arg.size() > 3 && arg.back() == '=' &&
        arg.find('=') == arg.size() - 1) {
      arg.pop_back();
      args.push_back(std::move(arg));
      args.emplace_back();
    } else {
      args.push_back(std::move(arg));
    }
  }
  return args;
}

int usageError(const std::string& message) {
  payroll::writeAll(STDERR_FILENO, "payroll-calc: " + message +
                                       "\nRun payroll-calc --help for more information.\n");
  return payroll::ExitFailure;
}

}  // namespace

int main(int argc, char** argv) try {
  // Before anything is opened: a closed standard stream must not lend its number to a file.
  const payroll::StandardStreams streams = payroll::openClosedStandardStreams();
  // System messages (a file that cannot be opened) follow the user's language. The
  // numbers never follow the locale: the engine reads and writes the full stop always.
  std::setlocale(LC_ALL, "");
  payroll::useBinaryStandardStreams();

  CLI::App app(Description, "payroll-calc");
  app.footer(footer());
  app.set_version_flag("--version", "payroll-calc " PAYROLL_VERSION);

  std::string file;
  // The option texts; the calculation's input views them.
  const payroll::PayInput defaults;
  std::string grossText;
  std::string otherText(defaults.other);
  std::string dependentsText;
  std::string periodText;
  std::string statusText;
  std::string ssRateText(defaults.ssRate);
  std::string ytdGrossText;
  std::string ytdBy;
  bool employer = false;
  std::string futaRateText;
  bool csv = false;
  bool explain = false;
  bool noProgress = false;
  std::string delimiter;
  bool tabs = false;
  std::vector<std::string> columnNames;
  payroll::RunOptions run;
  run.streams = streams;
  app.add_option("FILE", file, "CSV payroll to calculate, row by row (- for standard input)")
      ->type_name("");
  CLI::Option* gross =
      app.add_option("--gross", grossText, "Gross salary for the pay period")->type_name("AMOUNT");
  CLI::Option* other = app.add_option("--other", otherText,
                                      "Other or misc pay adjustment, minus for a deduction "
                                      "(default 0)")
                           ->type_name("AMOUNT");
  CLI::Option* dependents =
      app.add_option("--dependents", dependentsText, "Number of withholding allowances")
          ->type_name("COUNT");
  CLI::Option* period =
      app.add_option("--period", periodText, "Weekly, BiWeekly, SemiMonthly or Monthly")
          ->type_name("NAME");
  CLI::Option* status =
      app.add_option("--status", statusText, "Single or Married")->type_name("NAME");
  CLI::Option* ssRate =
      app.add_option("--ss-rate", ssRateText, "Social Security rate in percent (default 6.2)")
          ->type_name("PERCENT");
  CLI::Option* ytdGross =
      app.add_option("--ytd-gross", ytdGrossText,
                     "The employee's wages paid earlier in 2015: Social Security stops at the "
                     "wage base of 118,500 and 0.9 % Additional Medicare is withheld past "
                     "200,000")
          ->type_name("AMOUNT");
  CLI::Option* ytdByOption =
      app.add_option("--ytd-by", ytdBy,
                     "FILE holds the year's pays in order, one employee's told by this column: a "
                     "row without ytd_gross takes the employee's earlier gross as its year to "
                     "date")
          ->type_name("COLUMN");
  CLI::Option* employerOption = app.add_flag(
      "--employer", employer,
      "Add the employer's Social Security, Medicare and federal unemployment tax (FUTA)");
  CLI::Option* futaRateOption =
      app.add_option("--futa-rate", futaRateText,
                     "FUTA rate in percent, for a state whose credit was reduced (default 0.6)")
          ->type_name("PERCENT")
          ->needs(employerOption);
  CLI::Option* csvOption =
      app.add_flag("--csv", csv, "Print the one calculation as a CSV header and row");
  CLI::Option* explainOption = app.add_flag(
      "--explain", explain,
      "Print the one calculation as a worksheet: each step with the engine's own values");
  explainOption->excludes(csvOption);
  app.add_flag("--no-progress", noProgress, "Draw no progress bar for a large FILE");
  CLI::Option* delimiterOption =
      app.add_option("-d,--delimiter", delimiter,
                     "Field separator of FILE and of the results (\\t for a tab); found from "
                     "the header line when not given")
          ->type_name("CHAR");
  CLI::Option* tabsOption =
      app.add_flag("-t,--tabs", tabs, "FILE is tab-separated")->excludes(delimiterOption);
  CLI::Option* columnOption =
      app.add_option("--column", columnNames,
                     "The header name of a column, for a sheet that calls it otherwise: "
                     "--column gross=\"Gross Pay\" (repeatable)")
          ->type_name("NAME=HEADER")
          ->allow_extra_args(false);
  CLI::Option* summaryOption = app.add_flag(
      "--summary", run.payroll.totals,
      "After the run, print the rows and the totals of gross, withholding, Social Security, "
      "Medicare and net on standard error");
  CLI::Option* outputOption =
      app.add_option("-o,--output", run.output,
                     "Write the results to this file, complete or not at all, instead of "
                     "standard output")
          ->type_name("FILE");

  std::vector<std::string> args = withEmptyValuesSplit(argc, argv);
  std::vector<char*> argPointers;
  for (std::string& arg : args) {
    argPointers.push_back(arg.data());
  }
  try {
    app.parse(static_cast<int>(argPointers.size()), argPointers.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }

  // An empty name would otherwise mean standard output, which a script's empty variable
  // never means.
  if (outputOption->count() > 0 && run.output.empty()) {
    return usageError("--output takes a file name, not an empty text");
  }

  if (futaRateOption->count() > 0) {
    try {
      payroll::readFloat(futaRateText);
    } catch (const payroll::ConversionError& error) {
      return usageError("--futa-rate: " + error.message());
    }
  }
  const payroll::ResultGroups groups{.year = ytdGross->count() > 0 || ytdByOption->count() > 0,
                                     .employer = employer};

  CLI::Option* const calculation[] = {gross, other, dependents, period, status, ssRate, ytdGross};
  const bool calculationAsked =
      csv || explain ||
      std::any_of(std::begin(calculation), std::end(calculation),
                  [](const CLI::Option* option) { return option->count() > 0; });
  // As the common CSV tools do: no file and no calculation, but rows coming in on a pipe.
  if (file.empty() && !calculationAsked && !streams.inputClosed && !::isatty(STDIN_FILENO)) {
    file = "-";
  }
  if (!file.empty()) {
    for (const CLI::Option* option : calculation) {
      if (option->count() > 0) {
        return usageError(option->get_name() +
                          " is for one calculation; a FILE has its own "
                          "columns");
      }
    }
    if (csv) {
      return usageError("--csv is for one calculation; a FILE always gives CSV");
    }
    if (explain) return usageError("--explain is for one calculation, not a FILE");
    if (tabs) {
      run.payroll.separator = '\t';
    } else if (delimiterOption->count() > 0) {
      run.payroll.separator = separatorNamed(delimiter);
      if (!run.payroll.separator) {
        return usageError(
            "--delimiter takes one character (or \\t for a tab), not a quote or "
            "a line end: '" +
            delimiter + "'");
      }
    }
    for (const std::string& naming : columnNames) {
      const std::size_t sign = naming.find('=');
      if (sign == std::string::npos ||
          !run.payroll.columns.rename(std::string_view(naming).substr(0, sign),
                                      std::string_view(naming).substr(sign + 1))) {
        return usageError("--column takes NAME=HEADER with NAME one of " +
                          payroll::requiredColumnNames() + ", " + payroll::optionalColumnNames() +
                          ": '" + naming + "'");
      }
    }
    run.progress = !noProgress;
    run.payroll.groups = groups;
    if (ytdByOption->count() > 0) run.payroll.ytdBy = ytdBy;
    run.payroll.futaRate = futaRateText;
    return payroll::runPayrollFile(file, run);
  }
  for (const CLI::Option* option :
       {delimiterOption, tabsOption, columnOption, summaryOption, outputOption, ytdByOption}) {
    if (option->count() > 0) {
      return usageError(option->get_name() + " is for a payroll FILE, not one calculation");
    }
  }

  for (const CLI::Option* option : {gross, period, status, dependents}) {
    if (option->count() == 0) {
      return usageError(option->get_name() +
                        " is missing: one calculation needs --gross, "
                        "--period, --status and --dependents (or give a CSV FILE)");
    }
  }
  if (ytdGross->count() > 0 && ytdGrossText.empty()) {
    return usageError("--ytd-gross takes an amount, not an empty text");
  }
  if (streams.outputClosed) {
    return usageError("standard output is closed");
  }
  payroll::PayCalculator calculator(groups);
  const payroll::PayResult& result = calculator.calculate({.gross = grossText,
                                                           .other = otherText,
                                                           .dependents = dependentsText,
                                                           .period = periodText,
                                                           .status = statusText,
                                                           .ssRate = ssRateText,
                                                           .ytdGross = ytdGrossText,
                                                           .ytd = std::nullopt,
                                                           .futaRate = futaRateText});
  if (csv) {
    payroll::writeAll(STDOUT_FILENO, payroll::resultCsv(result, groups));
  } else if (result.done() && explain) {
    payroll::writeAll(STDOUT_FILENO, payroll::worksheet(result, calculator.figures(), groups));
  } else if (result.done()) {
    payroll::writeAll(STDOUT_FILENO, payroll::resultLines(result, groups));
  } else {
    payroll::writeAll(STDERR_FILENO, "payroll-calc: " + result.error + "\n");
  }
  return result.done() ? payroll::ExitDone : payroll::ExitRowErrors;
} catch (const payroll::InputOutputError& error) {
  // The output cannot be written (a full disk, a closed terminal): say so where possible.
  std::string message = std::string("payroll-calc: ") + error.what() + "\n";
  [[maybe_unused]] const ssize_t ignored =
      ::write(STDERR_FILENO, message.data(), payroll::ioCount(message.size()));
  return payroll::ExitFailure;
}
