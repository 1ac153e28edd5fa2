// payroll-calc: the window's calculation from a terminal or a script, for one employee
// from options or for a whole payroll from a CSV file.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <clocale>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/file_io.hpp"
#include "cli/pay_calculator.hpp"
#include "cli/payroll_file.hpp"
#include "cli/program_arguments.hpp"
#include "cli/worksheet.hpp"
#include "durable/io_error.hpp"
#include "engine/numbers.hpp"

namespace {

// The summary CLI11 prints at the top of --help.
constexpr const char* Description =
    "Works out the 2015 US federal withholding, Social Security, Medicare and net pay\n"
    "exactly as the Talvex Withholding Tax 2015 window does: for one employee from\n"
    "the options, or for a whole payroll from a CSV FILE (- for standard input).";

// A function, not a constant, because it joins in requiredColumnNames and optionalColumnNames, so
// --help names the columns the reader takes.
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

// What the command line gives, each option's text or flag; the texts of other and ss-rate
// start as the calculation's defaults.
struct CommandLine {
  // Empty when no FILE is given; "-" reads standard input, and main sets "-" itself when rows come
  // in on a pipe.
  std::string file;
  std::string gross;
  // Seeded from PayInput's own default, so the calculation gets its default text when --other is
  // not given; ssRate below works the same way.
  std::string other{payroll::PayInput{}.other};
  std::string dependents;
  std::string period;
  std::string status;
  std::string ssRate{payroll::PayInput{}.ssRate};
  std::string ytdGross;
  // Handed to the run only when the option was given, so --ytd-by= with an empty column name still
  // reaches it.
  std::string ytdBy;
  bool employer = false;
  // Checked by readFloat only when given, yet passed to both the file run and the one calculation
  // even when empty.
  std::string futaRate;
  bool csv = false;
  bool explain = false;
  bool noProgress = false;
  std::string delimiter;
  bool tabs = false;
  // One NAME=HEADER text per --column, in the order given.
  std::vector<std::string> columns;
  bool summary = false;
  std::string output;
  // "shown" or "strict"; anything else is refused after parsing, not by CLI11.
  std::string amounts;
  std::string decimal;
  std::string encoding;
  std::string sheet;
};

// One option of payroll-calc: its names as CLI11 takes them, the name of its value in
// --help (none for a flag, whose target is a bool), what --help says of it, and what it
// fills. Both the registration and --help come from this table, in its order.
struct OptionRow {
  std::string_view names;
  std::string_view value;
  std::string_view help;
  // The alternative held decides the registration: a bool member becomes a flag, a vector a
  // repeatable option, a string a single-valued option.
  std::variant<std::string CommandLine::*, bool CommandLine::*,
               std::vector<std::string> CommandLine::*>
      target;
};

// The row named FILE has no dashes, so CLI11 takes it as the positional argument rather than an
// option.
const OptionRow OptionTable[] = {
    {"FILE", "", "CSV, .xlsx or .ods payroll to calculate, row by row (- for standard input)",
     &CommandLine::file},
    {"--gross", "AMOUNT", "Gross salary for the pay period", &CommandLine::gross},
    {"--other", "AMOUNT", "Other or misc pay adjustment, minus for a deduction (default 0)",
     &CommandLine::other},
    {"--dependents", "COUNT", "Number of withholding allowances", &CommandLine::dependents},
    {"--period", "NAME", "Weekly, BiWeekly, SemiMonthly or Monthly", &CommandLine::period},
    {"--status", "NAME", "Single or Married", &CommandLine::status},
    {"--ss-rate", "PERCENT", "Social Security rate in percent (default 6.2)", &CommandLine::ssRate},
    {"--ytd-gross", "AMOUNT",
     "The employee's wages paid earlier in 2015: Social Security stops at the wage base of "
     "118,500 and 0.9% Additional Medicare is withheld past 200,000",
     &CommandLine::ytdGross},
    {"--ytd-by", "COLUMN",
     "FILE holds the year's pays in order, one employee's told by this column: a row without "
     "ytd_gross takes the employee's earlier gross as its year to date",
     &CommandLine::ytdBy},
    {"--employer", "",
     "Add the employer's Social Security, Medicare and federal unemployment tax (FUTA)",
     &CommandLine::employer},
    {"--futa-rate", "PERCENT",
     "FUTA rate in percent, for a state whose credit was reduced (default 0.6)",
     &CommandLine::futaRate},
    {"--csv", "", "Print the one calculation as a CSV header and row", &CommandLine::csv},
    {"--explain", "",
     "Print the one calculation as a worksheet: each step with the engine's own values",
     &CommandLine::explain},
    {"--no-progress", "", "Draw no progress bar for a large FILE", &CommandLine::noProgress},
    {"-d,--delimiter", "CHAR",
     "Field separator of FILE and of the results (\\t for a tab); found from the header line "
     "when not given",
     &CommandLine::delimiter},
    {"-t,--tabs", "", "FILE is tab-separated", &CommandLine::tabs},
    {"--column", "NAME=HEADER",
     "The header name of a column, for a sheet that calls it otherwise: --column "
     "gross=\"Gross Pay\" (repeatable)",
     &CommandLine::columns},
    {"--summary", "",
     "After the run, print the rows and the totals of gross, withholding, Social Security, "
     "Medicare and net on standard error",
     &CommandLine::summary},
    {"--sheet", "NAME", "The sheet of a workbook FILE to read (default the first)",
     &CommandLine::sheet},
    {"-o,--output", "FILE",
     "Write the results to this file, complete or not at all, instead of standard output; "
     "as a workbook when it is named .xlsx",
     &CommandLine::output},
    {"--amounts", "HOW",
     "shown: read amounts as a sheet shows them (1,250.00, $900.00, (50.00)); strict: as the "
     "window does. Either way a refused amount's error says why",
     &CommandLine::amounts},
    {"--decimal", "CHAR", "The decimal mark of amounts shown: . (the default) or ,",
     &CommandLine::decimal},
    {"-e,--encoding", "NAME",
     "FILE's encoding if it has no byte-order mark: utf-8 (the default), windows-1252, "
     "latin-1, utf-16le or utf-16be; the results are written in it",
     &CommandLine::encoding},
};

// The width of an option's help in --help: CLI11 starts it in column 30 and the lines end
// by column 80.
constexpr std::size_t HelpWidth = 50;

// The text broken at spaces into lines of at most width characters (a longer word stands
// on a line of its own).
std::string wrapped(std::string_view text, std::size_t width) {
  // Example with width 4: "a bb ccc" gives "a", then " bb" (1 + 1 + 2 = 4, not past the width),
  // then "ccc" would make 8, so it starts a new line: "a bb\nccc".
  std::string out;
  std::size_t lineStart = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // A line's first word never gets a break before it, so a word longer than width still lands,
    // alone, on its line.
    if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > width) {
      out.push_back('\n');
      lineStart = out.size();
    } else if (out.size() > lineStart) {
      out.push_back(' ');
    }
    out.append(word);
    // With no space left the last word has been taken and the loop ends; a trailing space leaves
    // an empty rest and ends it too.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return out;
}

// The separator of -d: one byte, or \t for a tab; a quote or a line end cannot separate.
std::optional<char> separatorNamed(const std::string& text) {
  // The two characters backslash and t as typed, not a tab byte.
  if (text == "\\t") return '\t';
  // One byte only: an empty text, a longer one, or a character UTF-8 encodes in several bytes is
  // refused.
  if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n') {
    return std::nullopt;
  }
  return text[0];
}

// CLI11 2.1 takes "--name=" with nothing after the sign as "--name" alone, and then takes
// the next argument as the value: "--dependents= --period Weekly" would read "--period" as
// the dependents. Splitting it into "--name" and an empty argument gives the empty text,
// which the calculation then answers as the window does.
std::vector<std::string> withEmptyValuesSplit(std::vector<std::string> arguments) {
  std::vector<std::string> args;
  bool options = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string arg = std::move(arguments[i]);
    // From "--" on, every argument is positional and kept as it stands; the "--" itself is kept
    // too, for CLI11 to see.
    if (arg == "--") {
      options = false;
    }
    // i > 0 skips the program name; the size test leaves "--=" alone; the one '=' must be the last
    // byte, so "--column=a=" is not split. Example: "--dependents=" becomes "--dependents"
    // followed by "".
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

// Returns ExitFailure so each caller can return it straight from main after the message.
int usageError(const std::string& message) {
  payroll::writeAll(
      payroll::StandardError,
      "payroll-calc: " + message + "\nRun payroll-calc --help for more information.\n");
  return payroll::ExitFailure;
}

}  // namespace

// The function-try-block catches an IoError from any step of main, including the writeAll calls
// below.
int main(int argc, char** argv) try {
  // Before anything is opened: a closed standard stream must not lend its number to a file.
  const payroll::StandardStreams streams = payroll::openClosedStandardStreams();
  // System messages (a file that cannot be opened) follow the user's language. The
  // numbers never follow the locale: the engine reads and writes the full stop always.
  std::setlocale(LC_ALL, "");
  // Set before anything is written, so results and messages leave as the bytes built, with no
  // line-end translation on Windows.
  payroll::useBinaryStandardStreams();

  CLI::App app(Description, "payroll-calc");
  app.footer(footer());
  // PAYROLL_VERSION must be a string literal defined at build time, since it is pasted next to
  // another literal.
  app.set_version_flag("--version", "payroll-calc " PAYROLL_VERSION);

  // line receives every parsed value through the member pointers of OptionTable; run gathers what
  // the file run is handed.
  CommandLine line;
  payroll::RunOptions run;
  run.streams = streams;
  for (const OptionRow& row : OptionTable) {
    const std::string help = wrapped(row.help, HelpWidth);
    const std::string names(row.names);
    if (const auto flag = std::get_if<bool CommandLine::*>(&row.target)) {
      app.add_flag(names, line.**flag, help);
    } else if (const auto list =
                   std::get_if<std::vector<std::string> CommandLine::*>(&row.target)) {
      // allow_extra_args(false) makes each --column take one value per occurrence, so an argument
      // after it, such as the FILE, is not swallowed as another naming.
      app.add_option(names, line.**list, help)
          ->type_name(std::string(row.value))
          ->allow_extra_args(false);
    } else {
      app.add_option(names, line.*std::get<std::string CommandLine::*>(row.target), help)
          ->type_name(std::string(row.value));
    }
  }
  const auto named = [&](const char* name) { return app.get_option(name); };
  // These ties are checked by CLI11 during parse, so breaking one ends as a ParseError and a usage
  // error below.
  named("--futa-rate")->needs(named("--employer"));
  named("--explain")->excludes(named("--csv"));
  named("--tabs")->excludes(named("--delimiter"));
  // Kept for their count() after parsing, which tells whether an option was given even when its
  // text is empty or equal to the default.
  CLI::Option* const gross = named("--gross");
  CLI::Option* const other = named("--other");
  CLI::Option* const dependents = named("--dependents");
  CLI::Option* const period = named("--period");
  CLI::Option* const status = named("--status");
  CLI::Option* const ssRate = named("--ss-rate");
  CLI::Option* const ytdGross = named("--ytd-gross");
  CLI::Option* const ytdByOption = named("--ytd-by");
  CLI::Option* const futaRateOption = named("--futa-rate");
  CLI::Option* const delimiterOption = named("--delimiter");
  CLI::Option* const tabsOption = named("--tabs");
  CLI::Option* const columnOption = named("--column");
  CLI::Option* const summaryOption = named("--summary");
  CLI::Option* const outputOption = named("--output");
  CLI::Option* const amountsOption = named("--amounts");
  CLI::Option* const decimalOption = named("--decimal");
  CLI::Option* const encodingOption = named("--encoding");
  CLI::Option* const sheetOption = named("--sheet");
  std::string& file = line.file;

  // args owns the texts and argPointers points into their buffers, so args must stay alive and
  // unchanged until parse returns.
  std::vector<std::string> args = withEmptyValuesSplit(payroll::programArguments(argc, argv));
  std::vector<char*> argPointers;
  for (std::string& arg : args) {
    argPointers.push_back(arg.data());
  }
  // CLI11 reports --help and --version as exceptions; app.exit prints the help or version and
  // gives the exit code.
  try {
    app.parse(static_cast<int>(argPointers.size()), argPointers.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Any other parse failure, the needs and excludes ties among them, gets the program's own
    // usage message.
    return usageError(e.what());
  }

  // Both matter for a file run alone: the checks below refuse --summary and --output without FILE.
  run.payroll.totals = line.summary;
  run.output = line.output;

  // An empty name would otherwise mean standard output, which a script's empty variable
  // never means.
  if (outputOption->count() > 0 && run.output.empty()) {
    return usageError("--output takes a file name, not an empty text");
  }

  // The number is read only to refuse a malformed rate now, as a usage error; the text itself goes
  // on unchanged.
  if (futaRateOption->count() > 0) {
    try {
      payroll::readFloat(line.futaRate);
    } catch (const payroll::ConversionError& error) {
      return usageError("--futa-rate: " + error.message());
    }
  }
  // Left empty when --amounts is absent, so the run and the calculator keep their own way of
  // reading amounts.
  std::optional<payroll::AmountReading> amounts;
  if (amountsOption->count() > 0) {
    if (line.amounts != "shown" && line.amounts != "strict") {
      return usageError("--amounts takes shown or strict: '" + line.amounts + "'");
    }
    amounts = payroll::AmountReading{.shown = line.amounts == "shown"};
  }
  if (decimalOption->count() > 0) {
    // amounts holds a value only when --amounts was given, so --decimal needs --amounts shown on
    // the same command line.
    if (!amounts || !amounts->shown) return usageError("--decimal is for --amounts shown");
    if (line.decimal != "." && line.decimal != ",") {
      return usageError("--decimal takes . or , : '" + line.decimal + "'");
    }
    // line.decimal is exactly "." or "," here, so its first character is the mark.
    amounts->decimal = line.decimal[0];
  }
  if (encodingOption->count() > 0) {
    // encodingNamed gives an empty optional for a name it does not know.
    run.encoding = payroll::encodingNamed(line.encoding);
    if (!run.encoding) {
      return usageError("--encoding takes " + payroll::encodingNames() + ": '" + line.encoding +
                        "'");
    }
  }
  // The year columns appear when either year-to-date option is given, the employer's when
  // --employer is; the same groups shape a file's results and the one calculation's.
  const payroll::ResultGroups groups{.year = ytdGross->count() > 0 || ytdByOption->count() > 0,
                                     .employer = line.employer};

  CLI::Option* const calculation[] = {gross, other, dependents, period, status, ssRate, ytdGross};
  // --csv and --explain count as asking for one calculation even without any value options.
  const bool calculationAsked =
      line.csv || line.explain ||
      std::any_of(std::begin(calculation), std::end(calculation),
                  [](const CLI::Option* option) { return option->count() > 0; });
  // As the common CSV tools do: no file and no calculation, but rows coming in on a pipe.
  if (file.empty() && !calculationAsked && !streams.inputClosed &&
      !payroll::isTerminal(payroll::StandardInput)) {
    file = "-";
  }
  // Only a FILE run reaches runPayrollFile; every option that belongs to one calculation is
  // refused first.
  if (!file.empty()) {
    for (const CLI::Option* option : calculation) {
      if (option->count() > 0) {
        return usageError(option->get_name() +
                          " is for one calculation; a FILE has its own "
                          "columns");
      }
    }
    if (line.csv) {
      return usageError("--csv is for one calculation; a FILE always gives CSV");
    }
    if (line.explain) return usageError("--explain is for one calculation, not a FILE");
    // -t wins over -d here, though CLI11 already refused both together.
    if (line.tabs) {
      run.payroll.separator = '\t';
    } else if (delimiterOption->count() > 0) {
      run.payroll.separator = separatorNamed(line.delimiter);
      if (!run.payroll.separator) {
        return usageError(
            "--delimiter takes one character (or \\t for a tab), not a quote or "
            "a line end: '" +
            line.delimiter + "'");
      }
    }
    for (const std::string& naming : line.columns) {
      // Split at the first '=', so the header may itself hold '='; rename returns false for a NAME
      // that is no known column. Example: --column gross="Gross Pay" gives NAME gross, HEADER
      // Gross Pay.
      const std::size_t sign = naming.find('=');
      if (sign == std::string::npos ||
          !run.payroll.columns.rename(std::string_view(naming).substr(0, sign),
                                      std::string_view(naming).substr(sign + 1))) {
        return usageError("--column takes NAME=HEADER with NAME one of " +
                          payroll::requiredColumnNames() + ", " + payroll::optionalColumnNames() +
                          ": '" + naming + "'");
      }
    }
    run.progress = !line.noProgress;
    run.payroll.groups = groups;
    // ytdBy and sheet are set only when given, while futaRate and amounts are passed even when
    // empty.
    if (ytdByOption->count() > 0) run.payroll.ytdBy = line.ytdBy;
    if (sheetOption->count() > 0) run.sheet = line.sheet;
    run.payroll.futaRate = line.futaRate;
    run.payroll.amounts = amounts;
    return payroll::runPayrollFile(file, run);
  }
  // Each of these only shapes a file run, so giving one without FILE is a usage error rather than
  // ignored.
  for (const CLI::Option* option : {delimiterOption, tabsOption, columnOption, summaryOption,
                                    outputOption, ytdByOption, encodingOption, sheetOption}) {
    if (option->count() > 0) {
      return usageError(option->get_name() + " is for a payroll FILE, not one calculation");
    }
  }

  // --other and --ss-rate may be left out since their texts start as the defaults; these four have
  // none.
  for (const CLI::Option* option : {gross, period, status, dependents}) {
    if (option->count() == 0) {
      return usageError(option->get_name() +
                        " is missing: one calculation needs --gross, "
                        "--period, --status and --dependents (or give a CSV FILE)");
    }
  }
  // Unlike an empty --gross, which the calculation answers, an empty --ytd-gross is refused here.
  if (ytdGross->count() > 0 && line.ytdGross.empty()) {
    return usageError("--ytd-gross takes an amount, not an empty text");
  }
  // A closed standard output was opened on the null device, so the result would be written
  // nowhere.
  if (streams.outputClosed) {
    return usageError("standard output is closed");
  }
  payroll::PayCalculator calculator(groups);
  if (amounts) calculator.readAmounts(*amounts);
  // ytd stays empty: the year to date comes only from the --ytd-gross text, and tracking an
  // employee's earlier pays belongs to file runs.
  const payroll::PayResult& result = calculator.calculate({.gross = line.gross,
                                                           .other = line.other,
                                                           .dependents = line.dependents,
                                                           .period = line.period,
                                                           .status = line.status,
                                                           .ssRate = line.ssRate,
                                                           .ytdGross = line.ytdGross,
                                                           .ytd = std::nullopt,
                                                           .futaRate = line.futaRate});
  // --csv prints its row even for a refused calculation, while the worksheet and the result lines
  // need result.done(); otherwise a refusal prints only its error on standard error.
  if (line.csv) {
    payroll::writeAll(payroll::StandardOutput, payroll::resultCsv(result, groups));
  } else if (result.done() && line.explain) {
    payroll::writeAll(payroll::StandardOutput,
                      payroll::worksheet(result, calculator.figures(), groups));
  } else if (result.done()) {
    payroll::writeAll(payroll::StandardOutput, payroll::resultLines(result, groups));
  } else {
    payroll::writeAll(payroll::StandardError, "payroll-calc: " + result.error + "\n");
  }
  return result.done() ? payroll::ExitDone : payroll::ExitRowErrors;
} catch (const payroll::IoError& error) {
  // The output cannot be written (a full disk, a closed terminal): say so where possible.
  std::string message = std::string("payroll-calc: ") + error.what() + "\n";
  // One plain writeSome with its result ignored: writeAll could throw IoError again from inside
  // this handler, and standard error may be what failed.
  [[maybe_unused]] const std::int64_t ignored =
      payroll::writeSome(payroll::StandardError, message.data(), message.size());
  return payroll::ExitFailure;
}
