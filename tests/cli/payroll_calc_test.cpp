// The real payroll-calc program, started as a user starts it: on fixture files with their
// expected output, on the calculation's known cases through the options and through CSV,
// on generated rows against Calculate called directly, with its exit statuses, under a
// comma locale, and with its input file watched.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chunked_source.hpp"
#include "cli/csv.hpp"
#include "cli/file_io.hpp"
#include "cli/pay_calculator.hpp"
#include "cli/payroll_run.hpp"
#include "engine/calculate.hpp"
#include "engine/numbers.hpp"
#include "known_cases.hpp"
#include "row_name.hpp"
#include "tests/workbook/zip_maker.hpp"
#include "workbook/workbook_reader.hpp"

extern char** environ;

namespace payroll {
namespace {

namespace fs = std::filesystem;

const fs::path FixtureFolder = PAYROLL_CALC_FIXTURES;
// util-linux, on every Debian system: runs a program under a resource limit.
constexpr const char* Prlimit = "/usr/bin/prlimit";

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
  std::string input;                                  // standard input
  std::vector<std::string> env = {};                  // NAME=value, in place of the same names
  fs::path folder = {};                               // working folder; the fixtures' when empty
  std::optional<fs::path> stdoutTo = {};              // standard output to this file (appended)
  std::optional<rlim_t> fileSizeLimit = {};           // RLIMIT_FSIZE of the program, in bytes
  bool closeStdout = false;                           // start it with standard output closed
  std::optional<std::size_t> addressSpaceLimit = {};  // in bytes, set by prlimit(1)
  std::optional<int> stdinFrom = {};                  // standard input from this descriptor
  std::optional<int> stdoutFrom = {};                 // standard output to this descriptor
  std::optional<fs::path> stderrTo = {};              // standard error to this file, not read
  bool stdoutReplaces = false;                        // stdoutTo opened as ">" does, not ">>"
  std::optional<mode_t> umask = {};                   // the program's umask
  bool asNobody = false;                              // run as the user nobody (setpriv)
};

// util-linux: runs a program as another user. Debian has no group nobody.
constexpr const char* Setpriv = "/usr/bin/setpriv";
const std::vector<std::string> AsNobody = {Setpriv, "--reuid=nobody", "--regid=nogroup",
                                           "--clear-groups"};

// A program started and not yet waited for, with the files its output goes to.
struct Running {
  pid_t pid = -1;
  std::unique_ptr<TempFolder> io;
  bool readOut = true;
  bool readErr = true;
  std::optional<int> waitStatus = {};  // once it has ended
};

// Whether the program has ended, without waiting for it.
bool hasEnded(Running& running) {
  int status = 0;
  if (running.waitStatus) return true;
  if (running.pid < 0 || ::waitpid(running.pid, &status, WNOHANG) != running.pid) return false;
  running.waitStatus = status;
  return true;
}

// Starts payroll-calc. Standard input, output and error are files, so nothing can block
// however much the program writes.
Running startProgram(const Start& start) {
  Running running{-1, std::make_unique<TempFolder>(), !start.stdoutTo, !start.stderrTo};
  const fs::path& io = running.io->path();
  writeFile(io / "in", start.input);
  const std::string in = (io / "in").string();
  const std::string out = start.stdoutTo ? start.stdoutTo->string() : (io / "out").string();
  const std::string err = start.stderrTo ? start.stderrTo->string() : (io / "err").string();
  const std::string folder = (start.folder.empty() ? FixtureFolder : start.folder).string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (start.stdinFrom) {
    posix_spawn_file_actions_adddup2(&actions, *start.stdinFrom, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  }
  const int append = start.stdoutTo && !start.stdoutReplaces ? O_APPEND : O_TRUNC;
  if (start.stdoutFrom) {
    posix_spawn_file_actions_adddup2(&actions, *start.stdoutFrom, 1);
    running.readOut = false;
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | append, 0644);
  }
  if (start.closeStdout) posix_spawn_file_actions_addclose(&actions, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<std::string> args = {PAYROLL_CALC};
  if (start.addressSpaceLimit) {
    args.insert(args.begin(), {Prlimit, "--as=" + std::to_string(*start.addressSpaceLimit)});
  }
  if (start.asNobody) args.insert(args.begin(), AsNobody.begin(), AsNobody.end());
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

  // The program inherits the limit and the umask; the test writes nothing while they are in
  // force.
  rlimit oldLimit{};
  ::getrlimit(RLIMIT_FSIZE, &oldLimit);
  if (start.fileSizeLimit) {
    const rlimit limit{*start.fileSizeLimit, oldLimit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  const mode_t oldMask = ::umask(start.umask.value_or(0));
  if (!start.umask) ::umask(oldMask);
  const int spawned =
      posix_spawn(&running.pid, args.front().c_str(), &actions, nullptr, argv.data(), envp.data());
  ::umask(oldMask);
  if (start.fileSizeLimit) ::setrlimit(RLIMIT_FSIZE, &oldLimit);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << args.front();
    running.pid = -1;
  }
  return running;
}

// Waits for a program started and gives what it wrote.
Exited finishProgram(Running& running) {
  Exited result;
  if (running.pid < 0) return result;
  int status = running.waitStatus.value_or(0);
  if (!running.waitStatus) ::waitpid(running.pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (running.readOut) result.out = readFile(running.io->path() / "out");
  if (running.readErr) result.err = readFile(running.io->path() / "err");
  return result;
}

// Starts payroll-calc and waits for it.
Exited run(const Start& start) {
  Running running = startProgram(start);
  return finishProgram(running);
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

// Each fixture's output, messages and exit status: the one table of payroll files run
// whole, for standard input too.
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
                    Fixture{"empty", 2},
                    // The cases of the engine's year table (worked there), and an empty
                    // and a refused year to date.
                    Fixture{"year_to_date", 1}),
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
        // The exit statuses of payroll files are the fixtures' (Table/Fixtures).
        Usage{"an output file in a folder that does not exist",
              {"-o", "/nonexistent/x.csv", "lf_line_ends.csv"},
              2,
              "payroll-calc: /nonexistent/x.csv: cannot create the output: "},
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
        Usage{"a folder", {"."}, 2, "payroll-calc: .: "},
        Usage{"an empty output name",
              {"-o", "", "lf_line_ends.csv"},
              2,
              "payroll-calc: --output takes a file name"},
        Usage{"an empty output name after the sign",
              {"--output=", "lf_line_ends.csv"},
              2,
              "payroll-calc: --output takes a file name"},
        Usage{"--ytd-by with one calculation",
              {"--ytd-by", "name", "--gross", "5", "--period", "Weekly", "--status", "Single",
               "--dependents", "0"},
              2,
              "payroll-calc: --ytd-by is for a payroll FILE"},
        Usage{"--ytd-gross with a file",
              {"--ytd-gross", "5", "lf_line_ends.csv"},
              2,
              "payroll-calc: --ytd-gross is for one calculation"},
        Usage{"--ytd-by a column the file lacks",
              {"--ytd-by", "employee", "lf_line_ends.csv"},
              2,
              "payroll-calc: lf_line_ends.csv: line 1: no column 'employee'"},
        Usage{"--futa-rate without --employer",
              {"--futa-rate", "2.1", "lf_line_ends.csv"},
              2,
              "payroll-calc: "},
        Usage{"--futa-rate that is no number",
              {"--employer", "--futa-rate", "2,1", "lf_line_ends.csv"},
              2,
              "payroll-calc: --futa-rate: '2,1' is not a valid floating point value"},
        Usage{"an empty --ytd-gross",
              {"--ytd-gross=", "--gross", "5", "--period", "Weekly", "--status", "Single",
               "--dependents", "0"},
              2,
              "payroll-calc: --ytd-gross takes an amount"},
        Usage{"--explain with a file",
              {"--explain", "lf_line_ends.csv"},
              2,
              "payroll-calc: --explain is for one calculation"},
        Usage{"help", {"--help"}, 0, ""}, Usage{"version", {"--version"}, 0, ""}),
    test::RowName());

TEST(Usage, HelpAndVersionGoToStandardOutput) {
  const Exited help = run({{"--help"}, ""});
  EXPECT_TRUE(help.out.starts_with("Works out the 2015 US federal withholding")) << help.out;
  for (const char* option :
       {"--gross",     "--other",  "--dependents",  "--period",    "--status",
        "--ss-rate",   "--csv",    "--no-progress", "--version",   "FILE",
        "--delimiter", "--tabs",   "--column",      "--summary",   "--output",
        "--ytd-gross", "--ytd-by", "--employer",    "--futa-rate", "--explain"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.out.find("FILE FILE"), std::string::npos) << help.out;
  EXPECT_EQ(run({{"--version"}, ""}).out, "payroll-calc 15.0\n");
}

// --- A payroll year -----------------------------------------------------------------------

// The cents of an amount text, for sums the test makes itself.
std::int64_t centsOf(const std::string& amount) {
  std::string digits = amount;
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  return std::stoll(digits);
}

// The summary's lines as label and value.
std::vector<std::pair<std::string, std::string>> summaryOf(const std::string& err) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t gap = line.find("  ");
    const std::size_t value = line.find_first_not_of(' ', gap);
    lines.emplace_back(line.substr(0, gap), line.substr(value));
  }
  return lines;
}

// 52 weekly pays of two employees, single with no allowances, interleaved: Hi earns 5000 a
// week (260,000 in the year), Lo 1000 (52,000). Worked by hand:
// - Hi's Social Security stops at the wage base: weeks 1-23 pay 0.062 * 5000 = 310.00, week
//   24 (Y = 115,000) 0.062 * 3500 = 217.00, none after: 7,347.00 = 0.062 * 118,500, the
//   most anyone pays in 2015. Lo pays 62.00 a week, 3,224.00.
// - Hi's Additional Medicare: week 40 takes Y to 200,000 exactly (E = 0, none), weeks
//   41-52 withhold 0.009 * 5000 = 45.00: 540.00 = 0.009 * 60,000.
// - Medicare 72.50 and 14.50 a week: 3,770.00 and 754.00.
// - Withholding: Hi (5000 - 3685) * 0.33 + 886.23 = 1320.18 a week, 68,649.36 a year; Lo
//   (1000 - 764) * 0.25 + 99.10 = 158.10 a week, 8,221.20.
// - FUTA on the first 7,000 at 0.6 %: Hi 30.00 and 12.00 (weeks 1-2), Lo 6.00 in weeks
//   1-7: 84.00 in all.
// - Nets: Hi 260000 - 68649.36 - 7347 - 3770 - 540 = 179,693.64; Lo 52000 - 8221.20 -
//   3224 - 754 = 39,800.80; together 219,494.44.
// A refused row of Hi's after week 10 (gross "5,000") adds nothing to his year. The summary
// names the rows where Hi's wages pass each bound.
TEST(Year, YtdByCarriesEachEmployeesWagesThroughTheYear) {
  std::string input = "employee,week,gross,period,status,dependents\n";
  for (int week = 1; week <= 52; ++week) {
    input += "Hi," + std::to_string(week) + ",5000,Weekly,Single,0\n";
    input += "Lo," + std::to_string(week) + ",1000,Weekly,Single,0\n";
    if (week == 10) input += "Hi,10,\"5,000\",Weekly,Single,0\n";
  }
  const Exited result = run({{"--ytd-by", "employee", "--employer", "--summary", "-"}, input});
  EXPECT_EQ(result.status, 1);
  const Rows rows = parseCsv(result.out);
  ASSERT_EQ(rows.size(), 106u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"employee", "week", "gross", "period", "status", "dependents",
                                      "withholding", "social_security", "medicare", "net",
                                      "ss_wages", "additional_medicare", "employer_social_security",
                                      "employer_medicare", "futa", "error"}));
  std::map<std::string, std::map<int, std::vector<std::string>>> byWeek;
  std::map<std::string, std::array<std::int64_t, 4>> sums;  // SS, Add. Medicare, FUTA, net
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), 16u);
    if (!row[15].empty()) {
      EXPECT_EQ(row[15], "Error in Gross Salary");
      continue;
    }
    byWeek[row[0]][std::stoi(row[1])] = row;
    std::array<std::int64_t, 4>& sum = sums[row[0]];
    sum[0] += centsOf(row[7]);
    sum[1] += centsOf(row[11]);
    sum[2] += centsOf(row[14]);
    sum[3] += centsOf(row[9]);
    EXPECT_EQ(row[12], row[7]);  // the employer matches Social Security
    EXPECT_EQ(row[13], row[8]);  // and Medicare, not the 0.9 %
  }
  const auto& hi = byWeek["Hi"];
  // ss_wages, social_security, additional_medicare, futa in the weeks where they change.
  const auto figures = [&](int week) {
    const std::vector<std::string>& row = hi.at(week);
    return std::vector<std::string>{row[10], row[7], row[11], row[14]};
  };
  EXPECT_EQ(figures(1), (std::vector<std::string>{"5000.00", "-310.00", "0.00", "-30.00"}));
  EXPECT_EQ(figures(2), (std::vector<std::string>{"5000.00", "-310.00", "0.00", "-12.00"}));
  EXPECT_EQ(figures(3), (std::vector<std::string>{"5000.00", "-310.00", "0.00", "0.00"}));
  EXPECT_EQ(figures(23), (std::vector<std::string>{"5000.00", "-310.00", "0.00", "0.00"}));
  EXPECT_EQ(figures(24), (std::vector<std::string>{"3500.00", "-217.00", "0.00", "0.00"}));
  EXPECT_EQ(figures(25), (std::vector<std::string>{"0.00", "0.00", "0.00", "0.00"}));
  EXPECT_EQ(figures(40), (std::vector<std::string>{"0.00", "0.00", "0.00", "0.00"}));
  EXPECT_EQ(figures(41), (std::vector<std::string>{"0.00", "0.00", "-45.00", "0.00"}));
  EXPECT_EQ(hi.at(41)[9], "3562.32");  // 5000 - 1320.18 - 72.50 - 45.00
  EXPECT_EQ(sums["Hi"], (std::array<std::int64_t, 4>{-734700, -54000, -4200, 17969364}));
  EXPECT_EQ(sums["Lo"], (std::array<std::int64_t, 4>{-322400, 0, -4200, 3980080}));

  // The totals end with FUTA; the crossings follow.
  const std::size_t totalsEnd = result.err.find('\n', result.err.find("FUTA")) + 1;
  EXPECT_EQ(summaryOf(result.err.substr(0, totalsEnd)),
            (std::vector<std::pair<std::string, std::string>>{{"Rows calculated", "104"},
                                                              {"Rows with errors", "1"},
                                                              {"Gross", "312000.00"},
                                                              {"Withholding", "-76870.56"},
                                                              {"SS Tax", "-10571.00"},
                                                              {"Medicare", "-4524.00"},
                                                              {"Net Salary", "219494.44"},
                                                              {"Add. Medicare", "-540.00"},
                                                              {"Employer SS", "-10571.00"},
                                                              {"Employer Medicare", "-4524.00"},
                                                              {"FUTA", "-84.00"}}));
  // Hi's rows are lines 2, 4 .. 20 up to week 10, then the refused row at 22, then 2 * week
  // + 1: week 24 (Y 115,000 under the base, 5000 over it) at line 49, week 41 (Y 200,000
  // exactly, the first 0.9 %) at line 83. Lo never gets there.
  EXPECT_EQ(result.err.substr(totalsEnd),
            "Hi: past the Social Security wage base of 118,500, at line 49\n"
            "Hi: past 200,000, where the Additional Medicare Tax starts, at line 83\n");
}

// A ytd_gross text stands for its row alone; an empty cell takes the employee's earlier
// rows. Ann's first row says 117,000 were paid before: T = 1500 (S = -93.00); her second
// row's Y is the file's sum, 3000, so its whole 3000 pays Social Security (-186.00).
TEST(Year, AYtdGrossCellStandsForItsRowAlone) {
  const std::string input =
      "name,gross,period,status,dependents,ytd_gross\n"
      "Ann,3000,Weekly,Single,0,117000\n"
      "Ann,3000,Weekly,Single,0,\n";
  const Exited result = run({{"--ytd-by", "name", "-"}, input});
  EXPECT_EQ(result.status, 0);
  const Rows rows = parseCsv(result.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][7], "-93.00");
  EXPECT_EQ(rows[1][10], "1500.00");
  EXPECT_EQ(rows[2][7], "-186.00");
  EXPECT_EQ(rows[2][10], "3000.00");
}

// The one calculation with --ytd-gross and --employer: the case of a weekly 3000 at
// Y 117,000 (worked in the engine's year table), FUTA none past 7,000.
TEST(Year, TheOneCalculationTakesTheYearToDate) {
  const Exited csv = run({{"--gross", "3000", "--period", "weekly", "--status", "single",
                           "--dependents", "0", "--ytd-gross", "117000", "--employer", "--csv"},
                          ""});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out,
            "withholding,social_security,medicare,net,ss_wages,additional_medicare,"
            "employer_social_security,employer_medicare,futa,error\n"
            "-694.43,-93.00,-43.50,2169.07,1500.00,0.00,-93.00,-43.50,0.00,\n");
  const Exited lines = run({{"--gross", "3000", "--period", "weekly", "--status", "single",
                             "--dependents", "0", "--ytd-gross", "199000"},
                            ""});
  EXPECT_EQ(lines.status, 0);
  EXPECT_EQ(lines.out,
            "Withholding    -694.43\n"
            "SS Tax            0.00\n"
            "Medicare        -43.50\n"
            "Net Salary     2244.07\n"
            "SS Wages          0.00\n"
            "Add. Medicare   -18.00\n");
  const Exited refused = run({{"--gross", "3000", "--period", "weekly", "--status", "single",
                               "--dependents", "0", "--ytd-gross", "1,000"},
                              ""});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "payroll-calc: Error in YTD Gross\n");
}

// --- The worksheet of one calculation ---------------------------------------------------

// The known cases of a bi-weekly pay, a semi-monthly pay, a taxable wage exactly on a bound
// (222: the higher bracket, the same 17.80) and the net a cent below the sum of the amounts
// shown. The cents are the known cases'; the values to 18 significant digits were worked
// with exact fractions rounded to a 64-bit significand (nearest, ties to even) after every
// operation, e.g. 2 x 76.900000000000005684... = 153.800000000000011368..., 450 - that =
// 296.199999999999988631..., and (296.1999... - 222) x 0.15 + 17.80 = 28.9299999999999983.
struct ExplainRow {
  const char* name;
  std::vector<std::string> args;
};

class Explain : public testing::TestWithParam<ExplainRow> {};

TEST_P(Explain, PrintsTheWorksheetOfTheEnginesValues) {
  std::vector<std::string> args = GetParam().args;
  args.push_back("--explain");
  const Exited result = run({args, ""});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            readFile(FixtureFolder / ("explain_" + std::string(GetParam().name) + ".txt")));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Explain, testing::Values(
    ExplainRow{"bi_weekly",        {"--gross", "900",    "--period", "BiWeekly",    "--status", "Single", "--dependents", "2"}},
    ExplainRow{"semi_monthly",     {"--gross", "600",    "--period", "SemiMonthly", "--status", "Single", "--dependents", "0"}},
    ExplainRow{"wage_on_a_bound",  {"--gross", "222",    "--period", "Weekly",      "--status", "Single", "--dependents", "0"}},
    ExplainRow{"net_a_cent_below", {"--gross", "500.07", "--period", "Weekly",      "--status", "Single", "--dependents", "1"}}
), test::RowName());
// clang-format on

// With a year to date and the employer's share: the semi-monthly pay across both bounds of
// the engine's year table (T 3500, S -217.00, A -45.00, net 54648.94).
TEST(Explain, ShowsTheWageBasesWithAYearToDate) {
  const Exited result =
      run({{"--gross", "90000", "--period", "SemiMonthly", "--status", "Single", "--dependents",
            "0", "--ytd-gross", "115000", "--employer", "--explain"},
           ""});
  EXPECT_EQ(result.status, 0);
  for (const char* line :
       {"\nWages paid earlier in the year                                 115000.00\n",
        "\nSS wages: min(gross, max(118500 - earlier, 0))                   3500.00\n",
        "\nSS: -0.062 x wages                                               -217.00\n",
        "\nAdd. Medicare: -0.009 x (gross - max(200000 - earlier, 0))        -45.00\n",
        "\nNet: gross + SS + Medicare + withholding + other + Add. Med.     54648.94\n",
        "\nFUTA: rate x min(gross, max(7000 - earlier, 0))                     0.00\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
  }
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

// --- What spreadsheets need beyond the fixtures --------------------------------------------

TEST(Spreadsheets, ColumnsNamedOtherwiseAreFoundByTheirHeader) {
  const std::string input =
      "Employee;Gross Pay;Pay Period;Filing Status;Allowances\r\nAnn;500;Weekly;Single;0\r\n";
  const Exited named =
      run({{"--column", "gross=Gross Pay", "--column", "period= pay period", "--column",
            "STATUS=Filing Status", "--column=dependents=Allowances", "-"},
           input});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out,
            "Employee;Gross Pay;Pay Period;Filing Status;Allowances;withholding;social_security;"
            "medicare;net;error\r\nAnn;500;Weekly;Single;0;-59.50;-31.00;-7.25;402.25;\r\n");

  // Without the names, the message lists what the header has.
  const Exited unnamed = run({{"-"}, input});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_EQ(unnamed.err,
            "payroll-calc: standard input: line 1: missing required columns 'gross', 'period', "
            "'status', 'dependents'; the header has 'Employee', 'Gross Pay', 'Pay Period', "
            "'Filing Status', 'Allowances' (--column gross=\"Gross Pay\" --column "
            "period=\"Pay Period\" --column status=\"Filing Status\" name them)\n");
}

TEST(Spreadsheets, AGivenSeparatorIsUsedAndAOneColumnHeaderHintsAtIt) {
  const std::string input = readFile(FixtureFolder / "semicolon_with_byte_order_mark.csv");
  const Exited given = run({{"-d", ";", "-"}, input});
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.out, readFile(FixtureFolder / "semicolon_with_byte_order_mark.out"));

  const Exited wrong = run({{"-d", ",", "-"}, input});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("(one column: is the separator another than ','? -d CHAR or -t names "
                           "it)"),
            std::string::npos)
      << wrong.err;

  const std::string tabs = readFile(FixtureFolder / "tab_separated.csv");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-t", "-"}, std::vector<std::string>{"-d", "\\t", "-"}}) {
    const Exited tabbed = run({args, tabs});
    EXPECT_EQ(tabbed.status, 0);
    EXPECT_EQ(tabbed.out, readFile(FixtureFolder / "tab_separated.out"));
  }
}

TEST(Spreadsheets, StandardInputIsReadWhenItIsNoTerminal) {
  const Exited result = run({{}, readFile(FixtureFolder / "lf_line_ends.csv")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, readFile(FixtureFolder / "lf_line_ends.out"));
}

TEST(Spreadsheets, TheSummaryGivesTheRowsAndTotalsOnStandardError) {
  const std::string input =
      "name,gross,other,period,status,dependents\n"
      "Ann,900,0,BiWeekly,Single,2\n"
      "Bo,834.56,-50,BiWeekly,Married,2\n"
      "Cy,\"1,000\",0,BiWeekly,Married,2\n"
      "Di,500,0,Weekly,Single,0,extra\n";
  const Exited result = run({{"--summary", "-"}, input});
  EXPECT_EQ(result.status, 1);
  // Ann and Bo: gross 900 + 834.56, withholding -57.86 - 19.70, Social Security
  // -55.80 - 51.74, Medicare -13.05 - 12.10, net 773.29 + 701.02.
  EXPECT_EQ(result.err,
            "Rows calculated         2\n"
            "Rows with errors        2\n"
            "Gross             1734.56\n"
            "Withholding        -77.56\n"
            "SS Tax            -107.54\n"
            "Medicare           -25.15\n"
            "Net Salary        1474.31\n");
  EXPECT_EQ(parseCsv(result.out).size(), 5u);
}

// --- Whole rows, whatever ends the run --------------------------------------------------

// A payroll of rows long enough to fill a pipe many times over, each name quoted with a
// comma in it, as in the report of the fault.
std::string longPayroll(int rows) {
  std::string text = "employee,name,gross,period,status,dependents\n";
  for (int i = 0; i < rows; ++i) {
    text += std::to_string(i) + ",\"Employee " + std::to_string(i) + ", Jr\"," +
            std::to_string(19865 + i % 7) + ".94,BiWeekly,Single,10\n";
  }
  return text;
}

// Every line of out is a whole row of the header's width, and out ends with a line end.
void expectWholeRows(const std::string& out, std::size_t width) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n') << out.substr(out.size() - std::min<std::size_t>(out.size(), 80));
  const Rows rows = parseCsv(out);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), width) << "row " << i + 1;
  }
}

TEST(WholeRows, ASignalToASlowReaderEndsTheRunOnAWholeRow) {
  TempFolder folder;
  const fs::path input = folder.path() / "payroll.csv";
  writeFile(input, longPayroll(100'000));
  std::string program = PAYROLL_CALC;
  std::string argument = input.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  for (const int signal : {SIGTERM, SIGTERM, SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // A test run from a shell's background job ignores SIGINT, and the program would too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, PAYROLL_CALC, &actions, &attributes, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);

    // A slow reader: small reads with pauses, so the program waits on a full pipe.
    std::string out;
    char buffer[7001];
    for (int i = 0; i < 20; ++i) {
      const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ::kill(pid, signal);
    for (;;) {
      const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    expectWholeRows(out, 11);
    EXPECT_LT(parseCsv(out).size(), 100'001u);  // stopped before its end
  }
}

TEST(WholeRows, AFailedWriteCutsARegularFileBackToItsLastWholeRow) {
  TempFolder folder;
  const fs::path input = folder.path() / "payroll.csv";
  writeFile(input, longPayroll(5'000));
  const fs::path output = folder.path() / "results.csv";
  for (const rlim_t limit : {rlim_t{100'000}, rlim_t{65'536}, rlim_t{1'000}}) {
    fs::remove(output);
    Start start{{input.string()}, "", {}, folder.path(), output, limit};
    start.stdoutReplaces = true;  // as "> results.csv" opens it: this run alone writes it
    const Exited result = run(start);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "payroll-calc: " + input.string() + ": cannot write the output: File too large\n");
    const std::string written = readFile(output);
    EXPECT_LE(written.size(), limit);
    EXPECT_GT(written.size(), limit - 200);
    expectWholeRows(written, 11);
  }
}

TEST(WholeRows, AnOutputFileAppearsCompleteOrNotAtAll) {
  TempFolder folder;
  const fs::path input = folder.path() / "payroll.csv";
  writeFile(input, longPayroll(5'000));
  const fs::path output = folder.path() / "results.csv";

  const Exited failed =
      run({{"-o", output.string(), input.string()}, "", {}, folder.path(), {}, rlim_t{100'000}});
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("cannot write the output: File too large"), std::string::npos)
      << failed.err;
  EXPECT_FALSE(fs::exists(output));
  // Nothing left beside it either: the temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

  // A complete run replaces an older file whole, keeping its mode.
  writeFile(output, "old results\n");
  fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Exited done = run({{"--output=" + output.string(), input.string()}, ""});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "");
  EXPECT_EQ(readFile(output), run({{input.string()}, ""}).out);
  EXPECT_EQ(fs::status(output).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The input as output is refused before anything is written.
  const std::string before = readFile(input);
  const Exited itself = run({{"-o", input.string(), input.string()}, ""});
  EXPECT_EQ(itself.status, 2);
  EXPECT_NE(itself.err.find("the output file is the input file itself"), std::string::npos);
  EXPECT_EQ(readFile(input), before);
}

// What a run said of a file it did not cut back after a failed write: the reason must be
// the one given, and the row and byte offset where its last whole row ends are returned.
std::optional<std::pair<std::size_t, std::size_t>> lastWholeRowSaid(const std::string& err,
                                                                    const std::string& reason) {
  const std::regex said(
      "cannot write the output: File too large; the file is not cut back, since " + reason +
      "; the last whole row written is row ([0-9]+) after the header, which ends at byte "
      "offset ([0-9]+)\n$");
  std::smatch match;
  if (!std::regex_search(err, match, said)) return std::nullopt;
  return std::pair{std::stoul(match[1]), std::stoul(match[2])};
}

// The first offset bytes of the output are its header and the given number of rows, whole.
void expectRowsEndAt(const std::string& output, std::size_t rows, std::size_t offset) {
  ASSERT_GT(offset, 0u);
  ASSERT_LE(offset, output.size());
  EXPECT_EQ(output[offset - 1], '\n');
  EXPECT_EQ(parseCsv(output.substr(0, offset)).size(), rows + 1);
}

TEST(WholeRows, AFailedWriteLeavesTheLinesOfAnotherWriterAppendingToo) {
  // Standard output is open for appending, and so is another writer's: between two blocks of
  // rows, the other writer's lines take the file past its size limit, and the next write
  // fails without a byte. Before, the run cut the file back by its own count: all of the
  // other writer's lines were deleted.
  std::signal(SIGPIPE, SIG_IGN);
  TempFolder folder;
  const fs::path output = folder.path() / "log.csv";
  std::string others;
  for (int i = 0; i < 500; ++i) others += "another writer's line " + std::to_string(i) + "\n";
  constexpr rlim_t limit = 70'000;  // past one block of rows, not past it and others' lines
  const std::string payroll = longPayroll(3'000);
  const std::string ours = run({{"-"}, payroll}).out;

  const int appended = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(appended, 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  Start start{{"-"}, ""};
  start.stdinFrom = pipeEnds[0];
  start.stdoutFrom = appended;
  start.fileSizeLimit = limit;
  Running running = startProgram(start);
  ::close(pipeEnds[0]);
  ::close(appended);
  // The header and 900 rows: one block of output of about 64 KiB is written, and a part of
  // the next block waits for more.
  std::size_t part = 0;
  for (int line = 0; line < 901; ++line) part = payroll.find('\n', part) + 1;
  writeAll(pipeEnds[1], payroll.substr(0, part));
  for (int tries = 0; tries < 10'000 && fs::file_size(output) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(fs::file_size(output), 0u) << "no block of rows was written";
  const int other = ::open(output.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  writeAll(other, others);
  ::close(other);
  // The run may stop reading at its failed write, before the rest has gone into the pipe.
  const std::string rest = payroll.substr(part);
  for (std::size_t sent = 0; sent < rest.size();) {
    const ssize_t n = ::write(pipeEnds[1], rest.data() + sent, rest.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ASSERT_EQ(errno, EPIPE) << "the input pipe failed otherwise";
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  ::close(pipeEnds[1]);
  const Exited result = finishProgram(running);

  EXPECT_EQ(result.status, 2);
  const auto said =
      lastWholeRowSaid(result.err, "it is open for appending, and others may append to it too");
  ASSERT_TRUE(said) << result.err;
  const auto [rows, offset] = *said;
  expectRowsEndAt(ours, rows, offset);
  EXPECT_EQ(readFile(output), ours.substr(0, offset) + others);
}

TEST(WholeRows, AFailedWriteOverAnotherFilesBytesCutsNothing) {
  // Standard output is opened for writing at the start of a longer file, as "1<>file" opens
  // it: the rows overwrite its start up to the size limit. Before, the run cut the file at
  // its last whole row, and the rest of the file was lost.
  TempFolder folder;
  const fs::path input = folder.path() / "payroll.csv";
  writeFile(input, longPayroll(5'000));
  const fs::path output = folder.path() / "kept.txt";
  std::string kept;
  while (kept.size() < 300'000) kept += "a line kept in the file\n";
  writeFile(output, kept);
  constexpr rlim_t limit = 100'000;
  const int inPlace = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(inPlace, 0);
  Start start{{input.string()}, ""};
  start.stdoutFrom = inPlace;
  start.fileSizeLimit = limit;
  const Exited result = run(start);
  ::close(inPlace);

  EXPECT_EQ(result.status, 2);
  const auto said = lastWholeRowSaid(result.err, "it holds bytes this run did not write");
  ASSERT_TRUE(said) << result.err;
  const auto [rows, offset] = *said;
  const std::string ours = run({{input.string()}, ""}).out;
  expectRowsEndAt(ours, rows, offset);
  const std::string now = readFile(output);
  ASSERT_EQ(now.size(), kept.size());
  EXPECT_EQ(now.substr(0, offset), ours.substr(0, offset));
  EXPECT_EQ(now.substr(limit), kept.substr(limit));
}

TEST(WholeRows, AFailedWriteToAStreamSaysWhereTheLastWholeRowEnds) {
  // A full device takes nothing: not even the header is whole. As root the run is made as
  // nobody: a program that replaced the device by a file would replace this machine's
  // /dev/full; nobody may not.
  const bool root = ::geteuid() == 0;
  if (root && !fs::exists(Setpriv)) GTEST_SKIP() << Setpriv << " is missing";
  Start start{{"-o", "/dev/full", "lf_line_ends.csv"}, ""};
  start.asNobody = root;
  const Exited result = run(start);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "payroll-calc: /dev/full: cannot write the output: " +
                            std::string(std::strerror(ENOSPC)) +
                            "; not even the header was written whole; this run's output starts "
                            "at byte offset 0\n");
}

// A full file system, where the machine lets the test mount a small one.
TEST(WholeRows, AFullFileSystemLeavesNoOutputFile) {
  TempFolder folder;
  const fs::path small = folder.path() / "small";
  fs::create_directory(small);
  if (std::system(
          ("mount -t tmpfs -o size=64k tmpfs '" + small.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (not root)";
  }
  const fs::path input = folder.path() / "payroll.csv";
  writeFile(input, longPayroll(5'000));
  const Exited failed = run({{"-o", (small / "results.csv").string(), input.string()}, ""});
  Start toFile{{input.string()}, "", {}, {}, small / "direct.csv"};
  toFile.stdoutReplaces = true;
  const Exited toStdout = run(toFile);
  const std::string directRows = readFile(small / "direct.csv");
  const bool outputLeft = fs::exists(small / "results.csv");
  const auto entries = std::distance(fs::directory_iterator(small), fs::directory_iterator());
  EXPECT_EQ(std::system(("umount '" + small.string() + "'").c_str()), 0);
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("No space left on device"), std::string::npos) << failed.err;
  EXPECT_FALSE(outputLeft);
  EXPECT_EQ(entries, 1);  // direct.csv alone
  EXPECT_EQ(toStdout.status, 2);
  expectWholeRows(directRows, 11);
}

// Any input, cut anywhere, through the payroll run in this process: every block written
// is whole rows, and what was written reads back as rows of the output header's width.
TEST(WholeRows, ForAnyInputTheOutputIsWholeRows) {
  std::mt19937 random(4180);
  const std::vector<std::string> pieces = {
      "gross",  "period", "status", "dependents", "other", "net", "error",        "500",
      "Weekly", "Single", "0",      "x",          ",",     ";",   "\t",           "\"",
      "\"\"",   "\n",     "\r",     "\r\n",       " ",     "a,b", "\xEF\xBB\xBF", "sep=;"};
  for (int i = 0; i < 3000; ++i) {
    std::string input =
        i % 2 == 0 ? std::string("gross,period,status,dependents\n") : std::string();
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int k = 0; k < count; ++k) {
      input += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    SCOPED_TRACE(testing::PrintToString(input));
    const PayrollOptions options;
    CsvReader reader(test::chunkedSource(input, 3), payrollReaderOptions(options));
    std::string out;
    bool whole = true;
    try {
      calculatePayroll(
          reader,
          [&](std::string_view block) {
            whole = whole && (block.ends_with('\n') || block.ends_with('\r'));
            out.append(block);
          },
          options);
    } catch (const CsvError&) {
    }
    EXPECT_TRUE(whole);
    if (out.empty()) continue;
    CsvReader back(test::chunkedSource(out), CsvReader::Options{.separator = std::nullopt});
    std::vector<std::string> row;
    ASSERT_TRUE(back.readRow(row));
    const std::size_t width = back.fieldCount();
    while (back.readRow(row)) ASSERT_EQ(back.fieldCount(), width);
  }
}

TEST(Files, ASummaryThatCannotBeWrittenFailsTheRun) {
  // Standard error on a full device: the rows are written, the totals are lost.
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c :
       {Case{{"--summary", "lf_line_ends.csv"}, 2}, Case{{"lf_line_ends.csv"}, 0}}) {
    SCOPED_TRACE(c.args.front());
    Start start{c.args, ""};
    start.stderrTo = "/dev/full";
    const Exited result = run(start);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, readFile(FixtureFolder / "lf_line_ends.out"));
  }
}

TEST(Files, AnOutputNameUpToTheFoldersLimitIsWritten) {
  TempFolder folder;
  const std::string expected = readFile(FixtureFolder / "lf_line_ends.out");
  // The longest names a folder takes, of one-byte characters and of two-byte ones.
  std::string accented;
  while (accented.size() < 254) accented += "\xC3\xA9";
  for (const std::string& name :
       {std::string(248, 'r'), std::string(250, 's'), std::string(255, 't'), accented}) {
    SCOPED_TRACE(name.size());
    const fs::path output = folder.path() / name;
    const Exited result = run({{"-o", output.string(), "lf_line_ends.csv"}, ""});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(output), expected);
    fs::remove(output);
    EXPECT_TRUE(fs::is_empty(folder.path()));  // no temporary file left
  }
}

// A TCP connection whose other end sends text and then resets it: the receiving end, whose
// reads give the text and then fail with ECONNRESET, as a network share or a socket that
// breaks off mid-way.
int connectionResetAfter(const std::string& text) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot listen on the loopback: " << std::strerror(errno);
    return -1;
  }
  const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(sender, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    ADD_FAILURE() << "cannot connect on the loopback: " << std::strerror(errno);
  }
  const int receiver = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  writeAll(sender, text);
  // Closed with a lingering time of zero, the connection is reset instead of ended.
  const linger reset{1, 0};
  ::setsockopt(sender, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(sender);
  return receiver;
}

TEST(Files, RowsReadBeforeAReadErrorAreWritten) {
  // Far less than a block of output: before, the rows were still in the buffer when the
  // read failed, and the output was empty.
  const std::string payroll = longPayroll(40);
  const int input = connectionResetAfter(payroll);
  ASSERT_GE(input, 0);
  Start start{{"-"}, ""};
  start.stdinFrom = input;
  const Exited result = run(start);
  ::close(input);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "payroll-calc: standard input: cannot read the input: " +
                            std::string(strerror(ECONNRESET)) + "\n");
  EXPECT_EQ(result.out, run({{"-"}, payroll}).out);
}

// --- Files of other users ------------------------------------------------------------------

// Why a test with a second real user cannot run here, or nothing when it can: it needs
// root, to be one user and start another, and setpriv.
std::string secondUserMissing() {
  if (::geteuid() != 0) return "needs root to act as a second user";
  if (!fs::exists(Setpriv)) return std::string(Setpriv) + " is missing";
  return "";
}

// Runs a shell command as the user nobody; true when it succeeded.
bool asNobody(const std::string& command) {
  std::string line;
  for (const std::string& arg : AsNobody) line += arg + " ";
  return std::system((line + "sh -c '" + command + "' 2>/dev/null").c_str()) == 0;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

uid_t ownerOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// A folder every user may write in (with the sticky bit, only a file's owner may remove or
// rename it there, as in /tmp), inside a test folder every user may pass through.
class SharedFolder {
 public:
  explicit SharedFolder(bool sticky) : path_(base_.path() / "shared") {
    ::chmod(base_.path().c_str(), 0711);
    fs::create_directory(path_);
    ::chmod(path_.c_str(), sticky ? 01777 : 0777);
  }
  const fs::path& path() const { return path_; }

 private:
  TempFolder base_;
  fs::path path_;
};

// Plants out.csv in the shared folder as nobody, with the given mode.
void plantAsNobody(const fs::path& file, mode_t mode) {
  char octal[8];
  std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
  ASSERT_TRUE(asNobody("umask 0 && echo planted > " + file.string() + " && chmod " + octal + " " +
                       file.string()));
  ASSERT_EQ(modeOf(file), mode);
  ASSERT_NE(ownerOf(file), ::geteuid());
}

struct OutputModeCase {
  const char* name;
  bool sticky;
  bool othersFile;                // the file at the output name is nobody's, not the runner's
  std::optional<mode_t> planted;  // its mode; nothing: there is no file
  mode_t umask;
  mode_t expected;
};
using test::PrintTo;

class OutputMode : public testing::TestWithParam<OutputModeCase> {};

// The runner is root here, and the files others plant in the shared folder are nobody's.
TEST_P(OutputMode, TheFinishedFileHasTheRunnersModeNeverAnotherUsers) {
  if (const std::string missing = secondUserMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const OutputModeCase& c = GetParam();
  const SharedFolder folder(c.sticky);
  const fs::path output = folder.path() / "out.csv";
  if (c.planted && c.othersFile) {
    plantAsNobody(output, *c.planted);
  } else if (c.planted) {
    writeFile(output, "old results\n");
    ::chmod(output.c_str(), *c.planted);
  }
  Start start{{"-o", output.string(), (FixtureFolder / "lf_line_ends.csv").string()}, ""};
  start.umask = c.umask;
  const Exited result = run(start);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(output), readFile(FixtureFolder / "lf_line_ends.out"));
  EXPECT_EQ(ownerOf(output), ::geteuid());
  EXPECT_EQ(modeOf(output), c.expected) << std::oct << modeOf(output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, OutputMode,
    testing::Values(
        OutputModeCase{"another users 0666 file in a shared folder under umask 077", false, true, 0666, 077, 0600},
        OutputModeCase{"another users 0666 file in a sticky folder under umask 077", true, true, 0666, 077, 0600},
        OutputModeCase{"another users 06777 file under umask 022", false, true, 06777, 022, 0644},
        OutputModeCase{"the runners own 06777 file loses its set ID bits", false, false, 06777, 022, 0755},
        OutputModeCase{"the runners own 0640 file keeps its mode", false, false, 0640, 022, 0640},
        OutputModeCase{"the runners own 0664 file under umask 022", false, false, 0664, 022, 0644},
        OutputModeCase{"no file under umask 027", false, false, std::nullopt, 027, 0640}),
    test::RowName());
// clang-format on

TEST(OutputMode, NoOneElseMayReadTheRowsWhileTheyAreWritten) {
  if (const std::string missing = secondUserMissing(); !missing.empty()) GTEST_SKIP() << missing;
  std::signal(SIGPIPE, SIG_IGN);  // a program that ended early fails the write, not the test
  const SharedFolder folder(true);
  const fs::path output = folder.path() / "out.csv";
  plantAsNobody(output, 0666);

  // The rows come through a pipe: the run is held after its first block is written, while
  // the temporary file is looked at, and goes on when the rest of the input comes.
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  Start start{{"-o", output.string(), "-"}, ""};
  start.stdinFrom = pipeEnds[0];
  start.umask = 077;
  Running running = startProgram(start);
  ::close(pipeEnds[0]);
  const std::string payroll = longPayroll(2'000);  // output of more than one 64 KiB block
  const std::size_t half = payroll.find('\n', payroll.size() / 2) + 1;
  writeAll(pipeEnds[1], payroll.substr(0, half));

  std::optional<fs::path> temporary;
  for (int tries = 0; tries < 10'000 && !temporary; ++tries) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with(".out.csv.") && fs::file_size(entry) > 0) {
        temporary = entry.path();
      }
    }
    if (!temporary) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(temporary) << "no temporary file with rows in it appeared";
  if (temporary) {
    EXPECT_EQ(modeOf(*temporary), 0600u) << std::oct << modeOf(*temporary);
    EXPECT_EQ(ownerOf(*temporary), ::geteuid());
    EXPECT_FALSE(asNobody("cat " + temporary->string() + " >/dev/null"));
  }
  writeAll(pipeEnds[1], payroll.substr(half));
  ::close(pipeEnds[1]);
  const Exited result = finishProgram(running);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(output), run({{"-"}, payroll}).out);
  EXPECT_EQ(modeOf(output), 0600u) << std::oct << modeOf(output);
  EXPECT_FALSE(asNobody("cat " + output.string() + " >/dev/null"));
}

struct ReadOnlyCase {
  const char* name;
  bool runAsNobody;  // else as the test's own user; needs root and setpriv
  bool nobodysFile;  // the file is nobody's, else root's (or the test user's)
  mode_t mode;
};

class ReadOnlyOutput : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyOutput, IsRefusedAndLeftAsItIs) {
  const ReadOnlyCase& c = GetParam();
  if (c.runAsNobody || c.nobodysFile) {
    if (const std::string missing = secondUserMissing(); !missing.empty()) GTEST_SKIP() << missing;
  }
  const SharedFolder folder(false);
  const fs::path output = folder.path() / "out.csv";
  if (c.nobodysFile) {
    plantAsNobody(output, c.mode);
  } else {
    writeFile(output, "planted\n");
    ::chmod(output.c_str(), c.mode);
  }
  const fs::path input = FixtureFolder / "lf_line_ends.csv";
  Start start{{"-o", output.string(), input.string()}, ""};
  start.asNobody = c.runAsNobody;
  const Exited result = run(start);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "payroll-calc: " + output.string() +
                            ": cannot write the output: the file is read-only; it is left as "
                            "it is\n");
  EXPECT_EQ(readFile(output), "planted\n");
  EXPECT_EQ(modeOf(output), c.mode);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOnlyOutput,
    testing::Values(
        ReadOnlyCase{"a 0444 file of the runners own", false, false, 0444},
        ReadOnlyCase{"a 0444 file of the runners own as nobody", true, true, 0444},
        ReadOnlyCase{"another users 0644 file in a folder everyone may write", true, false, 0644}),
    test::RowName());
// clang-format on

// --- A FIFO or a device as the output ------------------------------------------------------

TEST(StreamOutput, AFifoWithAReaderGetsTheRowsAndStaysAFifo) {
  TempFolder folder;
  const fs::path input = folder.path() / "payroll.csv";
  writeFile(input, longPayroll(2'000));  // more than the FIFO holds
  const fs::path fifo = folder.path() / "results";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Running running = startProgram({{"-o", fifo.string(), input.string()}, ""});
  std::string got;
  for (bool ended = false;;) {
    char buffer[16384];
    const ssize_t count = ::read(reader, buffer, sizeof buffer);
    if (count > 0) {
      got.append(buffer, static_cast<std::size_t>(count));
    } else if (ended) {
      break;  // drained after the end
    } else {
      ended = hasEnded(running);
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ::close(reader);
  const Exited result = finishProgram(running);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(got, run({{input.string()}, ""}).out);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST(StreamOutput, AFifoNoOneReadsIsSaidSoAndLeftAsItIs) {
  TempFolder folder;
  const fs::path fifo = folder.path() / "results";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Exited result = run({{"-o", fifo.string(), "lf_line_ends.csv"}, ""});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "payroll-calc: " + fifo.string() +
                            ": cannot write the output: no one reads the FIFO; start its "
                            "reader first\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(StreamOutput, TheNullDeviceTakesTheRowsAndStaysTheDevice) {
  // As root the run is made as nobody: a program that replaced the device by a file would
  // replace this machine's /dev/null; nobody may not.
  const bool root = ::geteuid() == 0;
  if (root && !fs::exists(Setpriv)) GTEST_SKIP() << Setpriv << " is missing";
  struct stat before {};
  ASSERT_EQ(::lstat("/dev/null", &before), 0);
  ASSERT_TRUE(S_ISCHR(before.st_mode));
  Start start{{"-o", "/dev/null", "lf_line_ends.csv"}, ""};
  start.asNobody = root;
  const Exited result = run(start);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
  struct stat after {};
  ASSERT_EQ(::lstat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// --- Memory -------------------------------------------------------------------------------

// Under a bound of 32 MiB of address space: the program needs about 10, and it took 528 MB
// when each of the ten million empty fields was kept.
TEST(Memory, ARowOfTenMegabytesOfCommasCostsLittle) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#endif
  constexpr std::size_t bound = 32 * 1024 * 1024;
  TempFolder folder;
  const fs::path input = folder.path() / "commas.csv";
  writeFile(input, "gross,period,status,dependents\n" + std::string(10'000'000, ',') + "\n");
  const Exited result = run({{input.string()}, "", {}, {}, {}, {}, false, bound});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "payroll-calc: " + input.string() +
                            ": line 2: row longer than 1048576 bytes (is a quote left open?)\n");

  // A million empty fields under the row limit: skipped as the empty row it is.
  writeFile(input, "gross,period,status,dependents\n" + std::string(1'000'000, ',') +
                       "\n500,Weekly,Single,0\n");
  const Exited empty = run({{input.string()}, "", {}, {}, {}, {}, false, bound});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(parseCsv(empty.out).size(), 2u);
}

// --- Standard streams -------------------------------------------------------------------

TEST(StandardStreams, AClosedStandardOutputIsSaidSo) {
  const Exited payroll = run({{"lf_line_ends.csv"}, "", {}, {}, {}, {}, true});
  EXPECT_EQ(payroll.status, 2);
  EXPECT_EQ(payroll.err,
            "payroll-calc: lf_line_ends.csv: standard output is closed; give an output file "
            "with -o FILE\n");
  const Exited one = run({Good, "", {}, {}, {}, {}, true});
  EXPECT_EQ(one.status, 2);
  EXPECT_TRUE(one.err.starts_with("payroll-calc: standard output is closed\n")) << one.err;
}

// --- Workbooks --------------------------------------------------------------------------

const fs::path WorkbookFixtures = PAYROLL_WORKBOOK_FIXTURES;

std::string workbookFixture(const char* name) {
  return (WorkbookFixtures / name).string();
}

// A workbook gives the bytes its CSV export gives (the fixtures were written by LibreOffice
// and Gnumeric from payroll.csv): the same texts, the same cents from its doubles.
TEST(Workbooks, GiveTheOutputOfTheirCsvExport) {
  const Exited csv = run({{workbookFixture("payroll.csv")}, ""});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::vector<std::string>> cases = {
      {"payroll.xlsx"},
      {"payroll.ods"},
      {"payroll-gnumeric.xlsx"},  // 834.559999999999999998 for 834.56
      {"payroll-gnumeric.ods"},
      {"payroll-17digits.xlsx"},  // 834.55999999999995
      {"two-sheets.xlsx", "--sheet", "payroll.csv"},
      {"two-sheets.ods", "--sheet=payroll.csv"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> line = args;
    line[0] = workbookFixture(args[0].c_str());
    const Exited book = run({line, ""});
    EXPECT_EQ(book.status, 0) << args[0] << ": " << book.err;
    EXPECT_EQ(book.out, csv.out) << args[0];
    EXPECT_EQ(book.err, "") << args[0];
  }
}

// A formula gives its cached value; a date or a truth value in the gross column is that
// row's error with its reason, the other rows are calculated.
TEST(Workbooks, AFormulaIsReadByItsValueAndADateOrTruthValueIsRefused) {
  for (const char* name : {"kinds.xlsx", "kinds.ods"}) {
    const Exited book = run({{workbookFixture(name)}, ""});
    EXPECT_EQ(book.status, 1) << name << ": " << book.err;
    EXPECT_EQ(book.out,
              "Employee,gross,period,status,dependents,other,withholding,social_security,"
              "medicare,net,error\n"
              "Formula,500,Weekly,Single,0,0,-59.50,-31.00,-7.25,402.25,\n"
              "Date,2015-12-31,Weekly,Single,0,0,,,,,Error in Gross Salary: the cell holds a "
              "date\n"
              "Boolean,TRUE,Weekly,Single,0,0,,,,,Error in Gross Salary: the cell holds a truth "
              "value\n"
              "Tab\tand  spaces,600,SemiMonthly,Single,0,0,-56.40,-37.20,-8.70,497.70,\n")
        << name;
  }
}

// Another binary file is refused with what it is and what to do, as an unreadable input is;
// --sheet is for a workbook, and names a sheet that is there.
TEST(Workbooks, OtherFilesAndMissingSheetsAreRefusedWithWhatToDo) {
  TempFolder folder;
  const std::string zip = (folder.path() / "notes.zip").string();
  test::writeZip(zip, {{"notes.txt", "hello"}});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{workbookFixture("payroll.xls")}, "an Excel 97-2003 workbook (.xls)"},
      {{workbookFixture("payroll.pdf")}, "a PDF document, which payroll-calc cannot read"},
      {{zip}, "a ZIP archive without a workbook in it"},
      {{"--sheet", "payroll.csv", workbookFixture("payroll.csv")},
       "--sheet is for a workbook (.xlsx or .ods), and this is not one"},
      {{"--sheet", "Payroll", workbookFixture("two-sheets.xlsx")},
       "no sheet named 'Payroll'; its sheets: 'kinds.csv', 'payroll.csv'"},
      {{"-"}, "a workbook is read from its file, not from standard input"},
  };
  const std::string workbookBytes = readFile(WorkbookFixtures / "payroll.xlsx");
  for (const Case& c : cases) {
    const Exited refused = run({c.args, c.args[0] == "-" ? workbookBytes : ""});
    EXPECT_EQ(refused.status, 2) << c.args.back();
    EXPECT_EQ(refused.out, "") << c.args.back();
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("quote"), std::string::npos) << refused.err;
  }
}

// -o NAME.xlsx writes a workbook: the input's columns as text, the results as numbers, error
// as text; through a temporary file that takes the name at the end, nothing left on failure.
TEST(Workbooks, AnOutputNamedXlsxIsAWorkbookWithTheResultsAsNumbers) {
  TempFolder folder;
  const fs::path output = folder.path() / "results.XLSX";
  const Exited done = run({{"-o", output.string(), workbookFixture("kinds.xlsx")}, ""});
  EXPECT_EQ(done.status, 1) << done.err;
  EXPECT_EQ(done.out, "");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

  WorkbookReader reader(output.string());
  std::vector<WorkbookCell> cells;
  ASSERT_TRUE(reader.readRow(cells));
  ASSERT_EQ(cells.size(), 11u);
  EXPECT_EQ(cells[6].text, "withholding");
  EXPECT_EQ(cells[6].kind, CellKind::Text);
  ASSERT_TRUE(reader.readRow(cells));  // Formula: calculated
  EXPECT_EQ(cells[1].kind, CellKind::Text);
  EXPECT_EQ(cells[1].text, "500");
  const std::vector<std::string> results = {"-59.5", "-31", "-7.25", "402.25"};
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(cells[6 + i].kind, CellKind::Number) << i;
    EXPECT_EQ(cells[6 + i].text, results[i]) << i;
  }
  EXPECT_EQ(cells.size(), 10u);        // an empty error cell
  ASSERT_TRUE(reader.readRow(cells));  // Date: refused
  ASSERT_EQ(cells.size(), 11u);
  EXPECT_EQ(cells[6].kind, CellKind::Empty);
  EXPECT_EQ(cells[10].kind, CellKind::Text);
  EXPECT_EQ(cells[10].text, "Error in Gross Salary: the cell holds a date");

  // Read back by payroll-calc, the workbook gives the rows of the CSV run.
  const fs::path csvOut = folder.path() / "results.csv";
  run({{"-o", csvOut.string(), workbookFixture("payroll.csv")}, ""});
  run({{"-o", output.string(), workbookFixture("payroll.csv")}, ""});
  EXPECT_EQ(run({{output.string()}, ""}).out, readFile(csvOut));

  // A run that fails leaves no workbook and no temporary file.
  fs::remove(output);
  fs::remove(csvOut);
  const fs::path bad = folder.path() / "bad.csv";
  writeFile(bad, readFile(WorkbookFixtures / "payroll.csv") + "x\"y,1,Weekly,Single,0,0\n");
  const Exited failed = run({{"-o", output.string(), bad.string()}, ""});
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("quote"), std::string::npos) << failed.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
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
