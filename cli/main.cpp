// payroll-calc: the window's calculation from a terminal or a script, for one employee
// from options or for a whole payroll from a CSV file.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "cli/payroll_calc.hpp"
#include "cli/posix_io.hpp"

namespace {

constexpr const char* Description =
    "Works out the 2015 US federal withholding, Social Security, Medicare and net pay\n"
    "exactly as the Talvex Withholding Tax 2015 window does: for one employee from the\n"
    "options, or for a whole payroll from a CSV FILE (- for standard input).";

constexpr const char* Footer =
    "\nExamples:\n"
    "  payroll-calc --gross 500.07 --period weekly --status single --dependents 1\n"
    "  payroll-calc payroll.csv > results.csv\n"
    "\n"
    "The CSV header names the columns gross, period, status and dependents, and\n"
    "optionally other and ss_rate, in any order and letter case; other columns are\n"
    "copied unchanged. Periods: Weekly, BiWeekly, SemiMonthly, Monthly. Statuses:\n"
    "Single, Married.\n"
    "\n"
    "Exit status: 0 all calculated, 1 some rows (or the one calculation) refused,\n"
    "2 usage error, malformed CSV, or a file that cannot be read or written.\n"
    "See payroll-calc(1).\n";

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
  // System messages (a file that cannot be opened) follow the user's language. The
  // numbers never follow the locale: the engine reads and writes the full stop always.
  std::setlocale(LC_ALL, "");
  payroll::useBinaryStandardStreams();

  CLI::App app(Description, "payroll-calc");
  app.footer(Footer);
  app.set_version_flag("--version", "payroll-calc " PAYROLL_VERSION);

  std::string file;
  payroll::PayInput input;
  bool csv = false;
  bool noProgress = false;
  app.add_option("FILE", file, "CSV payroll to calculate, row by row")->type_name("FILE");
  CLI::Option* gross = app.add_option("--gross", input.gross, "Gross salary for the pay period")
                           ->type_name("AMOUNT");
  CLI::Option* other = app.add_option("--other", input.other,
                                      "Other or misc pay adjustment, minus for a deduction "
                                      "(default 0)")
                           ->type_name("AMOUNT");
  CLI::Option* dependents =
      app.add_option("--dependents", input.dependents, "Number of withholding allowances")
          ->type_name("COUNT");
  CLI::Option* period =
      app.add_option("--period", input.period, "Weekly, BiWeekly, SemiMonthly or Monthly")
          ->type_name("NAME");
  CLI::Option* status =
      app.add_option("--status", input.status, "Single or Married")->type_name("NAME");
  CLI::Option* ssRate =
      app.add_option("--ss-rate", input.ssRate, "Social Security rate in percent (default 6.2)")
          ->type_name("PERCENT");
  app.add_flag("--csv", csv, "Print the one calculation as a CSV header and row");
  app.add_flag("--no-progress", noProgress, "Draw no progress bar for a large FILE");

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

  CLI::Option* const calculation[] = {gross, other, dependents, period, status, ssRate};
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
    return payroll::runPayrollFile(file, !noProgress);
  }

  for (const CLI::Option* option : {gross, period, status, dependents}) {
    if (option->count() == 0) {
      return usageError(option->get_name() +
                        " is missing: one calculation needs --gross, "
                        "--period, --status and --dependents (or give a CSV FILE)");
    }
  }
  payroll::PayCalculator calculator;
  const payroll::PayResult& result = calculator.calculate(input);
  if (csv) {
    payroll::writeAll(STDOUT_FILENO, payroll::resultCsv(result));
  } else if (result.done()) {
    payroll::writeAll(STDOUT_FILENO, payroll::resultLines(result));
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
