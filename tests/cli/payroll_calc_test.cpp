// The real payroll-calc program, started as a user starts it: on fixture files with their
// expected output, on the calculation's known cases through the options and through CSV,
// on generated rows against Calculate called directly, with its exit statuses, under a
// comma locale, and with its input file watched.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/csv.hpp"
#include "engine/calculate.hpp"
#include "engine/numbers.hpp"
#include "known_cases.hpp"
#include "row_name.hpp"

extern char** environ;

namespace payroll {
namespace {

namespace fs = std::filesystem;

const fs::path FixtureFolder = PAYROLL_CALC_FIXTURES;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A folder of its own for each test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "payroll-calc-test.XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Exited {
  int status = -1;
  std::string out;
  std::string err;
};

struct Start {
  std::vector<std::string> args;
  std::string input;                      // standard input
  std::vector<std::string> env = {};      // NAME=value, in place of the same names
  fs::path folder = {};                   // working folder; the fixtures' when empty
  std::optional<fs::path> stdoutTo = {};  // standard output to this file (appended)
};

// Starts payroll-calc and waits for it. Standard input, output and error are files, so
// nothing can block however much the program writes.
Exited run(const Start& start) {
  TempFolder io;
  writeFile(io.path() / "in", start.input);
  const std::string in = (io.path() / "in").string();
  const std::string out = start.stdoutTo ? start.stdoutTo->string() : (io.path() / "out").string();
  const std::string err = (io.path() / "err").string();
  const std::string folder = (start.folder.empty() ? FixtureFolder : start.folder).string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(
      &actions, 1, out.c_str(), O_WRONLY | O_CREAT | (start.stdoutTo ? O_APPEND : O_TRUNC), 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<std::string> args = {PAYROLL_CALC};
  args.insert(args.end(), start.args.begin(), start.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = name.starts_with("LC_") || name == "LANG=";  // the locale is the test's
    for (const std::string& mine : start.env) replaced |= mine.starts_with(name);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), start.env.begin(), start.env.end());
  if (start.env.empty()) env.push_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  Exited result;
  const int spawned = posix_spawn(&pid, PAYROLL_CALC, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << PAYROLL_CALC;
    return result;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!start.stdoutTo) result.out = readFile(out);
  result.err = readFile(err);
  return result;
}

using Rows = std::vector<std::vector<std::string>>;

Rows parseCsv(const std::string& text) {
  std::size_t offset = 0;
  CsvReader reader([&](char* buffer, std::size_t size) {
    const std::size_t count = std::min(size, text.size() - offset);
    text.copy(buffer, count, offset);
    offset += count;
    return count;
  });
  Rows rows;
  std::vector<std::string> row;
  while (reader.readRow(row)) rows.push_back(row);
  return rows;
}

// --- Fixture files and their expected output --------------------------------------------

struct Fixture {
  const char* name;
  int status;
};

void PrintTo(const Fixture& fixture, std::ostream* out) {
  *out << fixture.name;
}

class Fixtures : public testing::TestWithParam<Fixture> {};

TEST_P(Fixtures, GiveTheExpectedOutputErrorsAndStatus) {
  const std::string name = GetParam().name;
  const Exited result = run({{name + ".csv"}, ""});
  EXPECT_EQ(result.out, readFile(FixtureFolder / (name + ".out")));
  const fs::path err = FixtureFolder / (name + ".err");
  EXPECT_EQ(result.err, fs::exists(err) ? readFile(err) : "");
  EXPECT_EQ(result.status, GetParam().status);

  // Standard input gives the same rows; its name stands in the messages.
  const Exited piped = run({{"-"}, readFile(FixtureFolder / (name + ".csv"))});
  EXPECT_EQ(piped.out, result.out);
  EXPECT_EQ(piped.status, result.status);
  if (!result.err.empty()) {
    const std::string prefix = "payroll-calc: " + name + ".csv: ";
    ASSERT_TRUE(result.err.starts_with(prefix));
    EXPECT_EQ(piped.err, "payroll-calc: standard input: " + result.err.substr(prefix.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fixtures,
    testing::Values(Fixture{"lf_line_ends", 0}, Fixture{"crlf_line_ends", 0},
                    Fixture{"cr_line_ends", 0}, Fixture{"byte_order_mark", 0},
                    Fixture{"semicolon_with_byte_order_mark", 0}, Fixture{"separator_line", 0},
                    Fixture{"tab_separated", 0}, Fixture{"header_blanks_and_case", 0},
                    Fixture{"empty_rows_and_cells", 1}, Fixture{"results_fed_back", 1},
                    Fixture{"result_column_twice", 0}, Fixture{"quoted_fields", 0},
                    Fixture{"columns_any_order_and_case", 0}, Fixture{"header_only", 0},
                    Fixture{"row_errors", 1}, Fixture{"unterminated_quote", 2},
                    Fixture{"too_many_fields", 1}, Fixture{"too_few_fields", 1},
                    Fixture{"text_after_closing_quote", 2}, Fixture{"missing_column", 2},
                    Fixture{"missing_columns", 2}, Fixture{"column_named_twice", 2},
                    Fixture{"empty", 2}),
    test::RowName());

// --- The calculation's known cases, through the options and through CSV -----------------

// The calculation's known cases as payroll-calc gives them: period and status as names, the
// results as numbers alone, or four empty results and the window's message.
struct Known {
  std::string name;
  std::string gross;
  std::string other;
  std::string dependents;
  std::string period;
  std::string status;
  std::string ssRate;
  // withholding, social_security, medicare, net, error; nothing where the case says nothing
  std::array<std::optional<std::string>, 5> expected;
};

Known fromTable(const test::KnownCase& row) {
  Known known{row.name,
              row.gross,
              row.other,
              row.dependents,
              std::string(period::nameOf(row.period)),
              std::string(status::nameOf(row.status)),
              row.rate,
              {}};
  std::string error = row.error;
  if (error.empty()) error = warningText(row.outcome);
  for (std::size_t i = 0; i < 4; ++i) {
    const char* result = row.results[i];
    if (!error.empty()) {
      known.expected[i] = "";
    } else if (result != nullptr) {
      const std::string_view text = result;
      known.expected[i] = std::string(text.substr(text.find_first_not_of(' ')));
    }
  }
  known.expected[4] = error;
  return known;
}

// The cases only payroll-calc has: the names of the choices as texts.
// clang-format off
const Known NameRows[] = {
    {"names in any letter case", "900", "0", "2", "bIwEEKLY", "SINGLE", "6.2", {"-57.86", "-55.80", "-13.05", "773.29", ""}},
    {"unknown period", "900", "0", "2", "Fortnightly", "Single", "6.2", {"", "", "", "", "Unknown period 'Fortnightly' (Weekly, BiWeekly, SemiMonthly or Monthly)"}},
    {"unknown status", "900", "0", "2", "Weekly", "Divorced", "6.2", {"", "", "", "", "Unknown status 'Divorced' (Single or Married)"}},
};
// clang-format on

const std::vector<Known> KnownRows = [] {
  std::vector<Known> rows;
  for (const test::KnownCase& row : test::KnownCases) rows.push_back(fromTable(row));
  rows.insert(rows.end(), std::begin(NameRows), std::end(NameRows));
  return rows;
}();

void expectKnown(const Known& known, const std::vector<std::string>& results) {
  ASSERT_EQ(results.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    if (known.expected[i]) {
      EXPECT_EQ(results[i], *known.expected[i]) << "result column " << i;
    }
  }
}

TEST(KnownCases, ThroughTheOptions) {
  for (const Known& known : KnownRows) {
    SCOPED_TRACE(known.name);
    const Exited result = run(
        {{"--gross=" + known.gross, "--other=" + known.other, "--dependents=" + known.dependents,
          "--period", known.period, "--status", known.status, "--ss-rate=" + known.ssRate, "--csv"},
         ""});
    const bool refused = !known.expected[4]->empty();
    EXPECT_EQ(result.status, refused ? 1 : 0);
    EXPECT_EQ(result.err, "");
    const Rows rows = parseCsv(result.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"withholding", "social_security", "medicare",
                                                 "net", "error"}));
    expectKnown(known, rows[1]);

    // Without --csv: the four lines, or the message on standard error.
    const Exited plain = run(
        {{"--gross=" + known.gross, "--other=" + known.other, "--dependents=" + known.dependents,
          "--period", known.period, "--status", known.status, "--ss-rate=" + known.ssRate},
         ""});
    EXPECT_EQ(plain.status, result.status);
    if (refused) {
      EXPECT_EQ(plain.out, "");
      EXPECT_EQ(plain.err, "payroll-calc: " + *known.expected[4] + "\n");
    } else {
      EXPECT_EQ(plain.err, "");
      const std::string_view labels[] = {result_label::Withholding, result_label::SocialSecurity,
                                         result_label::Medicare, result_label::Net};
      std::istringstream lines(plain.out);
      std::string line;
      for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_TRUE(line.starts_with(labels[i])) << line;
        EXPECT_TRUE(line.ends_with(" " + rows[1][i])) << line;
      }
      EXPECT_FALSE(std::getline(lines, line));
    }
  }
}

TEST(KnownCases, ThroughCsv) {
  std::string input = "case,gross,other,dependents,period,status,ss_rate\n";
  for (const Known& known : KnownRows) {
    appendCsvRow(input, {known.name, known.gross, known.other, known.dependents, known.period,
                         known.status, known.ssRate});
  }
  const Exited result = run({{"-"}, input});
  EXPECT_EQ(result.status, 1);  // some cases are refused
  EXPECT_EQ(result.err, "");
  const Rows rows = parseCsv(result.out);
  ASSERT_EQ(rows.size(), KnownRows.size() + 1);
  const auto rowOf = [&](std::string_view name) {
    for (std::size_t i = 0; i < KnownRows.size(); ++i) {
      if (KnownRows[i].name == name) return rows[i + 1];
    }
    return std::vector<std::string>{};
  };
  for (std::size_t i = 0; i < KnownRows.size(); ++i) {
    SCOPED_TRACE(KnownRows[i].name);
    const std::vector<std::string>& row = rows[i + 1];
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[0], KnownRows[i].name);
    EXPECT_EQ(row[1], KnownRows[i].gross);
    if (KnownRows[i].ssRate.empty()) {
      // An empty cell of an optional column is its default, as a missing column is: the
      // same row with the rate 6.2.
      const std::vector<std::string> plain = rowOf("single weekly");
      ASSERT_EQ(plain.size(), 12u);
      EXPECT_EQ(std::vector<std::string>(row.begin() + 7, row.end()),
                std::vector<std::string>(plain.begin() + 7, plain.end()));
    } else {
      expectKnown(KnownRows[i], std::vector<std::string>(row.begin() + 7, row.end()));
    }
  }
}

TEST(OneCalculation, PrintsTheWindowsLabelsWithTheAmountsAligned) {
  const Exited result = run(
      {{"--gross", "500.07", "--period", "weekly", "--status", "single", "--dependents", "1"}, ""});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Withholding  -47.98\n"
            "SS Tax       -31.00\n"
            "Medicare      -7.25\n"
            "Net Salary   413.83\n");

  // Amounts wider than six characters stay aligned on the right.
  const Exited wide = run(
      {{"--gross", "1234567.5", "--period", "monthly", "--status", "married", "--dependents", "0"},
       ""});
  EXPECT_EQ(wide.status, 0);
  std::istringstream lines(wide.out);
  std::string line;
  std::size_t width = 0;
  while (std::getline(lines, line)) {
    if (width == 0) width = line.size();
    EXPECT_EQ(line.size(), width) << line;
    EXPECT_NE(line.back(), ' ');
  }
  EXPECT_GT(width, std::string("Withholding  -47.98").size());
}

// --- Generated rows against Calculate called directly -----------------------------------

// The results Calculate gives for one row, written as payroll-calc writes them.
std::vector<std::string> direct(const std::vector<std::string>& row) {
  static const std::vector<std::string> periods = {"weekly", "biweekly", "semimonthly", "monthly"};
  static const std::vector<std::string> statuses = {"single", "married"};
  const auto index = [](const std::vector<std::string>& names, std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return static_cast<std::int32_t>(i);
    }
    return std::int32_t{-2};
  };
  const std::int32_t period = index(periods, row[3]);
  const std::int32_t status = index(statuses, row[4]);
  if (period < 0) {
    return {"", "", "", "",
            "Unknown period '" + row[3] + "' (Weekly, BiWeekly, SemiMonthly or Monthly)"};
  }
  if (status < 0) return {"", "", "", "", "Unknown status '" + row[4] + "' (Single or Married)"};
  CalculatorFields fields;
  fields.Edit1 = row[0];
  fields.Edit6 = row[1].empty() ? "0" : row[1];  // an empty optional cell is its default
  fields.Edit7 = row[2];
  fields.period = period::fromIndex(period);
  fields.status = status::fromIndex(status);
  try {
    const CalcOutcome outcome = Calculate(fields, row[5].empty() ? "6.2" : row[5]);
    if (outcome != CalcOutcome::Done) return {"", "", "", "", std::string(warningText(outcome))};
  } catch (const ConversionError& error) {
    return {"", "", "", "", error.message()};
  }
  std::vector<std::string> results;
  for (const std::string* text : {&fields.Edit2, &fields.Edit3, &fields.Edit4, &fields.Edit5}) {
    results.push_back(text->substr(text->find_first_not_of(' ')));
  }
  results.push_back("");
  return results;
}

TEST(GeneratedRows, GiveTheCentsOfCalculate) {
  std::mt19937 random(20150101);
  const auto pick = [&](std::initializer_list<const char*> choices) {
    std::uniform_int_distribution<std::size_t> which(0, choices.size() - 1);
    return std::string(choices.begin()[which(random)]);
  };
  const auto cents = [&](std::uint32_t limit) {
    const std::uint32_t value = std::uniform_int_distribution<std::uint32_t>(0, limit)(random);
    std::string text = std::to_string(value / 100) + "." + std::to_string(value % 100 / 10) +
                       std::to_string(value % 10);
    return text;
  };
  Rows rows;
  std::string input = "gross,other,dependents,period,status,ss_rate\n";
  for (int i = 0; i < 4000; ++i) {
    std::vector<std::string> row(6);
    const std::uint32_t kind = std::uniform_int_distribution<std::uint32_t>(0, 19)(random);
    row[0] = kind == 0   ? pick({"", "1,000", "12 50", "e5", ".", "1e3", " 250", "abc", "-40"})
             : kind == 1 ? cents(5'000'000)
                         : cents(400'000);
    row[1] = kind == 2 ? pick({"", "-", "x", "-50", "1e2", "0.005"}) : pick({"0", "-25.5", "100"});
    row[2] = kind == 3 ? pick({"", "two", "$A", "0x10", "-1", "99999999999"})
                       : std::to_string(std::uniform_int_distribution<int>(0, 9)(random));
    row[3] = kind == 4 ? pick({"Fortnightly", "", "Weekly "})
                       : pick({"Weekly", "BIWEEKLY", "semiMonthly", "monthly"});
    row[4] = kind == 5 ? pick({"Divorced", "", "single "}) : pick({"Single", "married"});
    row[5] = kind == 6 ? pick({"", "six", "4.2"}) : pick({"6.2", "6.2", "0.0"});
    appendCsvRow(input, row);
    rows.push_back(row);
  }
  const Exited result = run({{"-"}, input});
  EXPECT_EQ(result.status, 1);
  const Rows output = parseCsv(result.out);
  ASSERT_EQ(output.size(), rows.size() + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& row = output[i + 1];
    ASSERT_EQ(row.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 6), rows[i]);
    EXPECT_EQ(std::vector<std::string>(row.begin() + 6, row.end()), direct(rows[i]))
        << "row " << i + 2;
  }
}

// --- Exit statuses and usage -----------------------------------------------------------

struct Usage {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* errorStart;  // the start of standard error, "" for none
};

void PrintTo(const Usage& usage, std::ostream* out) {
  *out << usage.name;
}

class ExitStatus : public testing::TestWithParam<Usage> {};

TEST_P(ExitStatus, TellsHowTheRunEnded) {
  const Exited result = run({GetParam().args, ""});
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_TRUE(result.err.starts_with(GetParam().errorStart)) << result.err;
  if (std::string(GetParam().errorStart).empty()) {
    EXPECT_EQ(result.err, "");
  }
}

const std::vector<std::string> Good = {"--gross",  "500",    "--period",     "Weekly",
                                       "--status", "Single", "--dependents", "0"};

INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatus,
    testing::Values(
        Usage{"one calculation done", Good, 0, ""},
        Usage{"one calculation refused",
              {"--gross", "x", "--period", "Weekly", "--status", "Single", "--dependents", "0"},
              1,
              "payroll-calc: Error in Gross Salary"},
        Usage{"a payroll all done", {"lf_line_ends.csv"}, 0, ""},
        Usage{"a payroll with refused rows", {"row_errors.csv"}, 1, ""},
        Usage{
            "malformed CSV", {"unterminated_quote.csv"}, 2, "payroll-calc: unterminated_quote.csv"},
        Usage{"no arguments and an empty standard input",
              {},
              2,
              "payroll-calc: standard input: line 1: empty input"},
        Usage{"an option of one calculation missing",
              {"--gross", "500", "--period", "Weekly", "--status", "Single", "--summary"},
              2,
              "payroll-calc: --summary is for a payroll FILE"},
        Usage{"a separator of two characters",
              {"-d", ";;", "lf_line_ends.csv"},
              2,
              "payroll-calc: --delimiter takes one character"},
        Usage{"a quote as separator",
              {"-d", "\"", "lf_line_ends.csv"},
              2,
              "payroll-calc: --delimiter takes one character"},
        Usage{"-d and -t together", {"-d", ";", "-t", "lf_line_ends.csv"}, 2, "payroll-calc: "},
        Usage{"a column that is no input column",
              {"--column", "net=Net Pay", "lf_line_ends.csv"},
              2,
              "payroll-calc: --column takes NAME=HEADER"},
        Usage{"a missing option",
              {"--gross", "500", "--period", "Weekly", "--status", "Single"},
              2,
              "payroll-calc: --dependents is missing"},
        Usage{"an unknown option", {"--fortnightly"}, 2, "payroll-calc: "},
        Usage{"an option without its value", {"--gross"}, 2, "payroll-calc: "},
        Usage{"a file and a calculation option",
              {"lf_line_ends.csv", "--gross", "5"},
              2,
              "payroll-calc: --gross is for one calculation"},
        Usage{"a file and --csv", {"lf_line_ends.csv", "--csv"}, 2, "payroll-calc: --csv"},
        Usage{"a file that does not exist",
              {"no such file.csv"},
              2,
              "payroll-calc: no such file.csv: "},
        Usage{"a folder", {"."}, 2, "payroll-calc: .: "}, Usage{"help", {"--help"}, 0, ""},
        Usage{"version", {"--version"}, 0, ""}),
    test::RowName());

TEST(Usage, HelpAndVersionGoToStandardOutput) {
  const Exited help = run({{"--help"}, ""});
  EXPECT_TRUE(help.out.starts_with("Works out the 2015 US federal withholding")) << help.out;
  for (const char* option : {"--gross", "--other", "--dependents", "--period", "--status",
                             "--ss-rate", "--csv", "--no-progress", "--version", "FILE",
                             "--delimiter", "--tabs", "--column", "--summary", "--output"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.out.find("FILE FILE"), std::string::npos) << help.out;
  EXPECT_EQ(run({{"--version"}, ""}).out, "payroll-calc 15.0\n");
}

// --- Files ------------------------------------------------------------------------------

TEST(Files, TheInputIsNeverWritten) {
  TempFolder folder;
  const fs::path input = folder.path() / "payroll.csv";
  fs::copy_file(FixtureFolder / "row_errors.csv", input);
  fs::permissions(input, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = readFile(input);
  const auto modified = fs::last_write_time(input);

  // Read-only is enough to read it.
  const Exited result = run({{"payroll.csv"}, "", {}, folder.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, readFile(FixtureFolder / "row_errors.out"));

  // Standard output appending to the input itself is refused before anything is written
  // (reading on would never end: every row written is read again).
  fs::permissions(input, fs::perms::owner_write, fs::perm_options::add);
  const Exited itself = run({{"payroll.csv"}, "", {}, folder.path(), input});
  EXPECT_EQ(itself.status, 2);
  EXPECT_EQ(itself.err,
            "payroll-calc: payroll.csv: standard output is the input file itself; write the "
            "results to another file\n");
  EXPECT_EQ(readFile(input), before);
  EXPECT_EQ(fs::last_write_time(input), modified);
}

TEST(Files, AnOutputThatCannotBeWrittenFailsTheRun) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"lf_line_ends.csv"}, Good}) {
    const Exited result = run({args, "", {}, {}, fs::path("/dev/full")});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("cannot write the output: "), std::string::npos) << result.err;
  }
}

// --- Locale -----------------------------------------------------------------------------

TEST(Locale, ACommaLocaleChangesNoNumber) {
  // The program takes the locale from the environment; under a German one the C library
  // writes decimal commas, and the results must still have full stops.
  // The machine has the locale (scripts/setup.sh generates it); without it the program
  // would fall back to C silently and prove nothing.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is not installed; run scripts/setup.sh";
  char comma[16];
  std::snprintf(comma, sizeof comma, "%.2f", 59.5);
  EXPECT_STREQ(comma, "59,50");
  std::setlocale(LC_ALL, "C");

  const std::vector<std::string> german = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
  const Exited single = run({Good, "", german});
  EXPECT_EQ(single.err, "") << "is de_DE.UTF-8 generated? scripts/setup.sh makes it";
  EXPECT_EQ(single.out, run({Good, ""}).out);
  EXPECT_NE(single.out.find("-59.50"), std::string::npos);

  const std::string input = readFile(FixtureFolder / "columns_any_order_and_case.csv");
  const Exited payroll = run({{"-"}, input, german});
  EXPECT_EQ(payroll.status, 0);
  EXPECT_EQ(payroll.out, readFile(FixtureFolder / "columns_any_order_and_case.out"));
}

}  // namespace
}  // namespace payroll
