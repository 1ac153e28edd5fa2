#include "cli/payroll_calc.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/posix_io.hpp"
#include "cli/progress_bar.hpp"
#include "engine/numbers.hpp"
#include "engine/selections.hpp"

namespace payroll {

namespace {

constexpr std::string_view DefaultOther = "0";
constexpr std::string_view DefaultSSRate = "6.2";
constexpr std::string_view ResultHeader = "withholding,social_security,medicare,net,error";
constexpr std::size_t OutputBlock = 64 * 1024;

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// The window's choice with this name, in any letter case.
template <typename Choice, std::size_t N>
std::optional<Choice> choiceNamed(const std::array<std::string_view, N>& names,
                                  std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (equalsIgnoringCase(names[i], name)) return static_cast<Choice>(i);
  }
  return std::nullopt;
}

// Amount texts are right-aligned in six characters; a CSV field holds the number alone.
std::string_view withoutLeadingBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

void appendResultFields(std::string& out, const PayResult& result) {
  for (const std::string* field :
       {&result.withholding, &result.socialSecurity, &result.medicare, &result.net}) {
    out.append(*field);  // amount texts never need quoting
    out.push_back(',');
  }
  appendCsvField(out, result.error);
}

std::string systemMessage(int error) {
  return std::strerror(error);
}

}  // namespace

std::optional<Period> periodIndex(std::string_view name) {
  return choiceNamed<Period>(period::Names, name);
}

std::optional<Status> statusIndex(std::string_view name) {
  return choiceNamed<Status>(status::Names, name);
}

void PayCalculator::fail(std::string_view message) {
  result_.withholding.clear();
  result_.socialSecurity.clear();
  result_.medicare.clear();
  result_.net.clear();
  result_.error.assign(message);
}

const PayResult& PayCalculator::calculate(std::string_view gross, std::string_view other,
                                          std::string_view dependents, std::string_view period,
                                          std::string_view status, std::string_view ssRate) {
  const std::optional<Period> periodChoice = periodIndex(period);
  if (!periodChoice) {
    fail("Unknown period '" + std::string(period) + "'");
    return result_;
  }
  const std::optional<Status> statusChoice = statusIndex(status);
  if (!statusChoice) {
    fail("Unknown status '" + std::string(status) + "'");
    return result_;
  }
  fields_.Edit1.assign(gross);
  fields_.Edit6.assign(other);
  fields_.Edit7.assign(dependents);
  fields_.period = *periodChoice;
  fields_.status = *statusChoice;
  try {
    const CalcOutcome outcome = Calculate(fields_, ssRate);
    if (outcome != CalcOutcome::Done) {
      fail(warningText(outcome));
      return result_;
    }
  } catch (const ConversionError& error) {
    fail(error.message());
    return result_;
  }
  result_.withholding.assign(withoutLeadingBlanks(fields_.Edit2));
  result_.socialSecurity.assign(withoutLeadingBlanks(fields_.Edit3));
  result_.medicare.assign(withoutLeadingBlanks(fields_.Edit4));
  result_.net.assign(withoutLeadingBlanks(fields_.Edit5));
  result_.error.clear();
  return result_;
}

const PayResult& PayCalculator::calculate(const PayInput& input) {
  return calculate(input.gross, input.other, input.dependents, input.period, input.status,
                   input.ssRate);
}

std::string resultLines(const PayResult& result) {
  const std::pair<std::string_view, const std::string*> lines[] = {
      {"Withholding", &result.withholding},
      {"SS Tax", &result.socialSecurity},
      {"Medicare", &result.medicare},
      {"Net Salary", &result.net}};
  std::size_t labelWidth = 0;
  std::size_t amountWidth = 0;
  for (const auto& [label, amount] : lines) {
    labelWidth = std::max(labelWidth, label.size());
    amountWidth = std::max(amountWidth, amount->size());
  }
  std::string out;
  for (const auto& [label, amount] : lines) {
    out.append(label);
    out.append(labelWidth - label.size() + 2 + amountWidth - amount->size(), ' ');
    out.append(*amount);
    out.push_back('\n');
  }
  return out;
}

std::string resultCsv(const PayResult& result) {
  std::string out(ResultHeader);
  out.push_back('\n');
  appendResultFields(out, result);
  out.push_back('\n');
  return out;
}

PayrollColumns findColumns(const std::vector<std::string>& header, std::uint64_t line) {
  struct Known {
    std::string_view name;
    std::optional<std::size_t> index;
  };
  std::array<Known, 6> known = {{{"gross", {}},
                                 {"period", {}},
                                 {"status", {}},
                                 {"dependents", {}},
                                 {"other", {}},
                                 {"ss_rate", {}}}};
  for (std::size_t i = 0; i < header.size(); ++i) {
    for (Known& column : known) {
      if (!equalsIgnoringCase(column.name, header[i])) {
        continue;
      }
      if (column.index) {
        throw CsvError(line, "two columns named '" + std::string(column.name) + "' (columns " +
                                 std::to_string(*column.index + 1) + " and " +
                                 std::to_string(i + 1) + ")");
      }
      column.index = i;
    }
  }
  std::string missing;
  std::size_t missingCount = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!known[i].index) {
      missing += (missingCount++ == 0 ? "'" : ", '") + std::string(known[i].name) + "'";
    }
  }
  if (missingCount > 0) {
    throw CsvError(
        line,
        (missingCount == 1 ? "missing required column " : "missing required columns ") + missing);
  }
  PayrollColumns columns;
  columns.gross = *known[0].index;
  columns.period = *known[1].index;
  columns.status = *known[2].index;
  columns.dependents = *known[3].index;
  columns.other = known[4].index;
  columns.ssRate = known[5].index;
  columns.count = header.size();
  return columns;
}

PayrollSummary calculatePayroll(CsvReader& reader,
                                const std::function<void(std::string_view)>& write) {
  std::string out;
  out.reserve(OutputBlock + 4096);
  // Rows calculated before a fault in the input are written before it is reported.
  const auto flush = [&] {
    if (!out.empty()) {
      write(out);
      out.clear();
    }
  };

  PayrollSummary summary;
  std::vector<std::string> row;
  PayCalculator calculator;
  try {
    if (!reader.readRow(row)) {
      throw CsvError(1,
                     "empty input: the first line must name the columns gross, period, "
                     "status and dependents");
    }
    const PayrollColumns columns = findColumns(row, reader.rowLine());
    for (const std::string& name : row) {
      appendCsvField(out, name);
      out.push_back(',');
    }
    out.append(ResultHeader);
    out.push_back('\n');

    while (reader.readRow(row)) {
      if (row.size() != columns.count) {
        throw CsvError(reader.rowLine(),
                       std::string(row.size() > columns.count ? "too many" : "too few") +
                           " fields: " + std::to_string(row.size()) + " where the header has " +
                           std::to_string(columns.count));
      }
      const PayResult& result = calculator.calculate(
          row[columns.gross], columns.other ? std::string_view(row[*columns.other]) : DefaultOther,
          row[columns.dependents], row[columns.period], row[columns.status],
          columns.ssRate ? std::string_view(row[*columns.ssRate]) : DefaultSSRate);
      ++summary.rows;
      if (!result.done()) {
        ++summary.rowsWithErrors;
      }
      for (const std::string& field : row) {
        appendCsvField(out, field);
        out.push_back(',');
      }
      appendResultFields(out, result);
      out.push_back('\n');
      if (out.size() >= OutputBlock) {
        flush();
      }
    }
  } catch (const CsvError&) {
    flush();
    throw;
  }
  flush();
  return summary;
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), ioCount(text.size()));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw InputOutputError("cannot write the output: " + systemMessage(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

int runPayrollFile(const std::string& path, bool progress) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : path;
  const auto report = [&](const std::string& message) {
    std::string line = "payroll-calc: " + name + ": " + message + "\n";
    try {
      writeAll(STDERR_FILENO, line);
    } catch (const InputOutputError&) {
      // Nowhere left to report to; the exit status still tells.
    }
    return ExitFailure;
  };

  int fd = STDIN_FILENO;
  if (!standardInput) {
    // Read-only, and never created: the input file is not written in any case.
    fd = ::open(path.c_str(), InputFileFlags);
    if (fd < 0) {
      return report(systemMessage(errno));
    }
  }
  struct FileCloser {
    int fd;
    bool owned;
    ~FileCloser() {
      if (owned) ::close(fd);
    }
  } closer{fd, !standardInput};

  struct stat input {};
  if (::fstat(fd, &input) != 0) {
    return report(systemMessage(errno));
  }
  if (S_ISDIR(input.st_mode)) {
    return report(systemMessage(EISDIR));
  }
  struct stat output {};
  if (S_ISREG(input.st_mode) && ::fstat(STDOUT_FILENO, &output) == 0 &&
      sameFile(fd, input, STDOUT_FILENO, output)) {
    return report("standard output is the input file itself; write the results to another file");
  }

  std::optional<ProgressBar> bar;
  if (progress && S_ISREG(input.st_mode) &&
      static_cast<std::uint64_t>(input.st_size) > ProgressMinBytes && ::isatty(STDERR_FILENO)) {
    bar.emplace(static_cast<std::uint64_t>(input.st_size), STDERR_FILENO);
  }
  std::uint64_t bytesRead = 0;
  CsvReader reader([&](char* buffer, std::size_t size) -> std::size_t {
    for (;;) {
      const ssize_t got = ::read(fd, buffer, ioCount(size));
      if (got >= 0) {
        bytesRead += static_cast<std::uint64_t>(got);
        if (bar) bar->update(bytesRead);
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) {
        throw InputOutputError("cannot read the input: " + systemMessage(errno));
      }
    }
  });

  try {
    const PayrollSummary summary =
        calculatePayroll(reader, [](std::string_view text) { writeAll(STDOUT_FILENO, text); });
    if (bar) bar->clear();
    return summary.rowsWithErrors > 0 ? ExitRowErrors : ExitDone;
  } catch (const CsvError& error) {
    if (bar) bar->clear();
    return report(error.what());
  } catch (const InputOutputError& error) {
    if (bar) bar->clear();
    return report(error.what());
  }
}

}  // namespace payroll
