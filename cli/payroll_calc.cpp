#include "cli/payroll_calc.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <utility>

#include "cli/posix_io.hpp"
#include "cli/progress_bar.hpp"
#include "engine/numbers.hpp"
#include "engine/selections.hpp"

namespace payroll {

namespace {

constexpr std::size_t OutputBlock = 64 * 1024;
// Columns a header may have; more is taken for a file that is no payroll.
constexpr std::size_t MaxColumns = 4096;

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// A header name without the blanks a spreadsheet user leaves around it.
std::string_view trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The window's choice with this name, in any letter case.
template <typename Choice, std::size_t N>
std::optional<Choice> choiceNamed(const std::array<std::string_view, N>& names,
                                  std::string_view name) {
  // A payroll spells the names as the window does, mostly: the exact match first.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<Choice>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (equalsIgnoringCase(names[i], name)) return static_cast<Choice>(i);
  }
  return std::nullopt;
}

// "a, b and c" (or "a, b or c").
template <typename Names, typename Name>
std::string listed(const Names& names, Name&& nameOf, std::string_view last) {
  std::string text;
  std::size_t count = 0;
  for (const auto& item : names) {
    ++count;
    if (count > 1) text += count == std::size(names) ? last : ", ";
    text += nameOf(item);
  }
  return text;
}

template <std::size_t N>
std::string choiceList(const std::array<std::string_view, N>& names) {
  return listed(
      names, [](std::string_view name) { return std::string(name); }, " or ");
}

std::string columnNames(bool required) {
  std::vector<std::string_view> names;
  for (const InputColumn& column : InputColumns) {
    if (column.required == required) names.push_back(column.name);
  }
  return listed(
      names, [](std::string_view name) { return std::string(name); }, " and ");
}

std::string systemMessage(int error) {
  return std::strerror(error);
}

// Lines of a label and a value, the values aligned on the right.
std::string alignedLines(const std::vector<std::pair<std::string_view, std::string>>& lines) {
  std::size_t labelWidth = 0;
  std::size_t valueWidth = 0;
  for (const auto& [label, value] : lines) {
    labelWidth = std::max(labelWidth, label.size());
    valueWidth = std::max(valueWidth, value.size());
  }
  std::string out;
  for (const auto& [label, value] : lines) {
    out.append(label);
    out.append(labelWidth - label.size() + 2 + valueWidth - value.size(), ' ');
    out.append(value);
    out.push_back('\n');
  }
  return out;
}

}  // namespace

std::optional<Period> periodIndex(std::string_view name) {
  return choiceNamed<Period>(period::Names, name);
}

std::optional<Status> statusIndex(std::string_view name) {
  return choiceNamed<Status>(status::Names, name);
}

void PayCalculator::fail(std::string_view message) {
  for (const ResultColumn& column : ResultColumns) (result_.*column.text).clear();
  result_.error.assign(message);
}

const PayResult& PayCalculator::calculate(const PayInput& input) {
  const std::optional<Period> periodChoice = periodIndex(input.period);
  if (!periodChoice) {
    fail("Unknown period '" + std::string(input.period) + "' (" + choiceList(period::Names) + ")");
    return result_;
  }
  const std::optional<Status> statusChoice = statusIndex(input.status);
  if (!statusChoice) {
    fail("Unknown status '" + std::string(input.status) + "' (" + choiceList(status::Names) + ")");
    return result_;
  }
  fields_.Edit1.assign(input.gross);
  fields_.Edit6.assign(input.other);
  fields_.Edit7.assign(input.dependents);
  fields_.period = *periodChoice;
  fields_.status = *statusChoice;
  PayYear year;
  if (!input.ytdGross.empty()) {
    year.ytdText = input.ytdGross;
  } else {
    year.ytd = input.ytd;
  }
  year.futaRate = input.futaRate;
  try {
    const CalcOutcome outcome = Calculate(fields_, input.ssRate, AmountForm::Plain, year, figures_);
    if (outcome != CalcOutcome::Done) {
      fail(warningText(outcome));
      return result_;
    }
  } catch (const ConversionError& error) {
    fail(error.message());
    return result_;
  }
  result_.withholding.swap(fields_.Edit2);
  result_.socialSecurity.swap(fields_.Edit3);
  result_.medicare.swap(fields_.Edit4);
  result_.net.swap(fields_.Edit5);
  if (groups_.year) {
    result_.ssWages = amountText(figures_.ssWages, AmountForm::Plain);
    result_.additionalMedicare =
        amountText(figures_.additionalMedicare.value_or(Extended(0)), AmountForm::Plain);
  }
  if (groups_.employer) {
    // The employer matches the employee's Social Security and Medicare, not the 0.9 %.
    result_.employerSocialSecurity = result_.socialSecurity;
    result_.employerMedicare = result_.medicare;
    result_.futa = amountText(figures_.futa, AmountForm::Plain);
  }
  result_.error.clear();
  return result_;
}

std::string resultLines(const PayResult& result, ResultGroups groups) {
  std::vector<std::pair<std::string_view, std::string>> lines{
      {result_label::Withholding, result.withholding},
      {result_label::SocialSecurity, result.socialSecurity},
      {result_label::Medicare, result.medicare},
      {result_label::Net, result.net}};
  if (groups.year) {
    lines.emplace_back("SS Wages", result.ssWages);
    lines.emplace_back("Add. Medicare", result.additionalMedicare);
  }
  if (groups.employer) {
    lines.emplace_back("Employer SS", result.employerSocialSecurity);
    lines.emplace_back("Employer Medicare", result.employerMedicare);
    lines.emplace_back("FUTA", result.futa);
  }
  return alignedLines(lines);
}

namespace {

// One line of the worksheet: what it is, then the amount right-aligned in a column after
// the widest label.
void addLine(std::string& out, std::string_view what, std::string_view amount) {
  constexpr std::size_t labelWidth = 60;
  constexpr std::size_t amountWidth = 12;
  out.append(what);
  out.append(labelWidth > what.size() ? labelWidth - what.size() : 1, ' ');
  out.append(amountWidth > amount.size() ? amountWidth - amount.size() : 0, ' ');
  out.append(amount);
}

// A line with an amount with two decimals, and the value to 18 significant digits when the
// two decimals hide some of it.
void addStep(std::string& out, std::string_view what, Extended value) {
  addLine(out, what, amountText(value, AmountForm::Plain));
  const std::string digits = significantText(value);
  const std::size_t point = digits.find('.');
  if (point != std::string::npos && digits.size() - point - 1 > 2) {
    out.append("  (" + digits + ")");
  }
  out.push_back('\n');
}

std::string periodName(bool weekly) {
  return weekly ? "week" : "month";
}

}  // namespace

std::string worksheet(const PayResult& result, const PayFigures& figures, ResultGroups groups) {
  const WithholdingSteps& steps = figures.steps;
  const std::string table = std::string(steps.table == status::Single ? "single" : "married") +
                            (steps.weeklyTable ? " weekly" : " monthly");
  std::string out = "Federal income tax withholding, percentage method, " + table +
                    " table (floor " + std::to_string(steps.floor) + ")\n";
  addStep(out, "Pay as entered", steps.pay);
  if (steps.payFactor < 0) {
    addStep(out, "Bi-weekly pay halved for the weekly table", steps.tablePay);
  } else if (steps.payFactor > 0) {
    addStep(out, "Semi-monthly pay doubled for the monthly table", steps.tablePay);
  }
  addStep(out,
          "Allowances: " + std::to_string(steps.allowances) + " x " +
              significantText(Extended(steps.allowanceValue)),
          steps.allowancesAmount);
  addStep(out, "Taxable wage for the " + periodName(steps.weeklyTable), steps.wage);
  if (!steps.over) {
    out += "Under the floor of " + std::to_string(steps.floor) + ": nothing withheld\n";
  } else {
    out += "Bracket over " + std::to_string(*steps.over) +
           (steps.notOver ? ", not over " + std::to_string(*steps.notOver) : "") + ": base " +
           amountText(steps.base, AmountForm::Plain) + ", rate " + significantText(steps.rate) +
           "\n";
  }
  addStep(
      out,
      "Tax for the " + periodName(steps.weeklyTable) +
          (steps.over
               ? ": (wage - " + std::to_string(*steps.over) + ") x " + significantText(steps.rate) +
                     (*steps.over != steps.floor ? " + " + amountText(steps.base, AmountForm::Plain)
                                                 : "")
               : ""),
      steps.tableTax);
  if (steps.payFactor < 0) {
    addStep(out, "Doubled for the bi-weekly pay", steps.tax);
  } else if (steps.payFactor > 0) {
    addStep(out, "Halved for the semi-monthly pay", steps.tax);
  }
  addStep(out, "Withholding as shown (to the cent)", figures.withholding);

  out += "Social Security (SS), Medicare and the net\n";
  addStep(out, "Gross", figures.gross);
  if (figures.ytd) {
    addStep(out, "Wages paid earlier in the year", *figures.ytd);
    addStep(out, "SS wages: min(gross, max(118500 - earlier, 0))", figures.ssWages);
  }
  addStep(out, "SS: -" + significantText(figures.rate) + " x " + (figures.ytd ? "wages" : "gross"),
          figures.socialSecurity);
  addStep(out, "Medicare: -0.0145 x gross", figures.medicare);
  if (figures.ytd) {
    addStep(out, "Add. Medicare: -0.009 x (gross - max(200000 - earlier, 0))",
            figures.additionalMedicare.value_or(Extended(0)));
  }
  addStep(out, "Other/misc", figures.other);
  const bool additional = figures.additionalMedicare.has_value();
  addStep(out,
          std::string("Net: gross + SS + Medicare + withholding + other") +
              (additional ? " + Add. Med." : ""),
          figures.net);
  // The amounts as shown, added to the cent.
  CentsTotal shown;
  for (const Extended value : {figures.gross, figures.socialSecurity, figures.medicare,
                               figures.withholding, figures.other}) {
    shown.add(amountText(value, AmountForm::Plain));
  }
  if (additional) shown.add(amountText(*figures.additionalMedicare, AmountForm::Plain));
  const std::string sum = shown.text();
  addLine(out, "Sum of the amounts shown", sum);
  out.push_back('\n');
  if (sum != result.net) {
    out += "The net is " + result.net + ", not " + sum +
           ": Social Security and Medicare enter it unrounded, the withholding as shown\n";
  }
  if (groups.employer) {
    out += "Employer\n";
    addStep(out, "SS, as the employee's", figures.socialSecurity);
    addStep(out, "Medicare, as the employee's", figures.medicare);
    addStep(out,
            figures.ytd ? "FUTA: rate x min(gross, max(7000 - earlier, 0))" : "FUTA: rate x gross",
            figures.futa);
  }
  return out;
}

std::string resultCsv(const PayResult& result, ResultGroups groups) {
  std::vector<std::string> header;
  std::vector<std::string> row;
  for (const ResultColumn& column : ResultColumns) {
    if (!isWritten(column, groups)) continue;
    header.emplace_back(column.name);
    row.push_back(result.*column.text);
  }
  std::string out;
  appendCsvRow(out, header);
  appendCsvRow(out, row);
  return out;
}

std::string requiredColumnNames() {
  return columnNames(true);
}

std::string optionalColumnNames() {
  return columnNames(false);
}

ColumnNames::ColumnNames() {
  for (std::size_t i = 0; i < InputColumns.size(); ++i) header_[i] = InputColumns[i].name;
}

bool ColumnNames::rename(std::string_view column, std::string_view header) {
  for (std::size_t i = 0; i < InputColumns.size(); ++i) {
    if (equalsIgnoringCase(InputColumns[i].name, column)) {
      header_[i] = trimmed(header);
      return true;
    }
  }
  return false;
}

const std::string& ColumnNames::of(const InputColumn& column) const {
  return header_[static_cast<std::size_t>(&column - InputColumns.data())];
}

PayrollColumns findColumns(const std::vector<std::string>& header, std::uint64_t line,
                           const ColumnNames& names, char separator, ResultGroups groups,
                           const std::optional<std::string>& ytdBy) {
  PayrollColumns columns;
  columns.count = header.size();
  columns.groups = groups;
  const auto quoted = [](const std::string& name) { return "'" + name + "'"; };
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (equalsIgnoringCase(names.of(YtdGrossColumn), trimmed(header[i]))) {
      columns.groups.year = true;
    }
    if (ytdBy && !columns.ytdBy && equalsIgnoringCase(trimmed(*ytdBy), trimmed(header[i]))) {
      columns.ytdBy = i;
    }
  }
  if (ytdBy && !columns.ytdBy) {
    throw CsvError(line, "no column '" + *ytdBy + "' to tell the employees apart (--ytd-by); " +
                             "the header has " + listed(header, quoted, ", "));
  }
  std::array<std::optional<std::size_t>, ResultColumns.size()> resultAt;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string_view name = trimmed(header[i]);
    bool known = false;
    for (std::size_t c = 0; c < InputColumns.size(); ++c) {
      if (!equalsIgnoringCase(names.of(InputColumns[c]), name)) continue;
      if (columns.input[c]) {
        throw CsvError(line, "two columns named '" + names.of(InputColumns[c]) + "' (columns " +
                                 std::to_string(*columns.input[c] + 1) + " and " +
                                 std::to_string(i + 1) + ")");
      }
      columns.input[c] = i;
      known = true;
    }
    if (known) {
      columns.output.push_back({false, i});
      continue;
    }
    bool result = false;
    for (std::size_t r = 0; r < ResultColumns.size(); ++r) {
      if (!isWritten(ResultColumns[r], columns.groups) ||
          !equalsIgnoringCase(ResultColumns[r].name, name)) {
        continue;
      }
      result = true;
      if (!resultAt[r]) {
        resultAt[r] = i;
        columns.output.push_back({true, r, i});
      }
    }
    if (!result) columns.output.push_back({false, i});
  }
  for (std::size_t r = 0; r < ResultColumns.size(); ++r) {
    if (!resultAt[r] && isWritten(ResultColumns[r], columns.groups)) {
      columns.output.push_back({true, r});
    }
  }

  std::vector<std::string> missing;
  for (std::size_t c = 0; c < InputColumns.size(); ++c) {
    if (InputColumns[c].required && !columns.input[c]) {
      missing.push_back("'" + names.of(InputColumns[c]) + "'");
    }
  }
  if (!missing.empty()) {
    std::string message =
        (missing.size() == 1 ? "missing required column " : "missing required columns ") +
        listed(
            missing, [](const std::string& name) { return name; }, ", ") +
        "; the header has " + listed(header, quoted, ", ");
    if (header.size() == 1) {
      message += " (one column: is the separator another than '" +
                 std::string(separator == '\t' ? "\\t" : std::string(1, separator)) +
                 "'? -d CHAR or -t names it)";
    }
    throw CsvError(line, message);
  }
  return columns;
}

void CentsTotal::add(std::string_view amount) {
  if (outOfRange_) return;
  const bool negative = amount.starts_with('-');
  if (negative) amount.remove_prefix(1);
  const std::size_t point = amount.find('.');
  if (point == std::string_view::npos || point == 0 || amount.size() != point + 3) {
    outOfRange_ = true;
    return;
  }
  std::int64_t cents = 0;
  for (const char c : amount) {
    if (c == '.') continue;
    if (c < '0' || c > '9' || __builtin_mul_overflow(cents, 10, &cents) ||
        __builtin_add_overflow(cents, c - '0', &cents)) {
      outOfRange_ = true;
      return;
    }
  }
  if (__builtin_add_overflow(cents_, negative ? -cents : cents, &cents_)) outOfRange_ = true;
}

std::string CentsTotal::text() const {
  if (outOfRange_) return "out of range";
  const std::uint64_t magnitude = cents_ < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents_)
                                             : static_cast<std::uint64_t>(cents_);
  const std::string fraction = std::to_string(magnitude % 100);
  return (cents_ < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
         (fraction.size() == 1 ? "0" : "") + fraction;
}

std::string summaryLines(const PayrollSummary& summary) {
  std::vector<std::pair<std::string_view, std::string>> lines{
      {"Rows calculated", std::to_string(summary.rows - summary.rowsWithErrors)},
      {"Rows with errors", std::to_string(summary.rowsWithErrors)},
      {"Gross", summary.gross.text()},
      {result_label::Withholding, summary.withholding.text()},
      {result_label::SocialSecurity, summary.socialSecurity.text()},
      {result_label::Medicare, summary.medicare.text()},
      {result_label::Net, summary.net.text()}};
  if (summary.groups.year) lines.emplace_back("Add. Medicare", summary.additionalMedicare.text());
  if (summary.groups.employer) {
    lines.emplace_back("Employer SS", summary.employerSocialSecurity.text());
    lines.emplace_back("Employer Medicare", summary.employerMedicare.text());
    lines.emplace_back("FUTA", summary.futa.text());
  }
  std::string text = alignedLines(lines);
  for (const PayrollSummary::Crossing& crossing : summary.crossings) {
    text += crossing.employee + ": past " +
            (crossing.bound == SocialSecurityWageBase
                 ? "the Social Security wage base of 118,500"
                 : "200,000, where the Additional Medicare Tax starts") +
            ", at line " + std::to_string(crossing.line) + "\n";
  }
  return text;
}

CsvReader::Options payrollReaderOptions(const PayrollOptions& options) {
  CsvReader::Options reader;
  reader.separator = options.separator;
  reader.maxFields = MaxColumns + 1;
  return reader;
}

PayrollSummary calculatePayroll(CsvReader& reader,
                                const std::function<void(std::string_view)>& write,
                                const PayrollOptions& options) {
  std::string out;
  out.reserve(OutputBlock + 4096);
  // Rows calculated before a fault in the input (malformed CSV, a failed read) are written
  // before it is reported; a failed write is not tried again.
  bool writing = false;
  const auto flush = [&] {
    if (!out.empty()) {
      writing = true;
      write(out);
      writing = false;
      out.clear();
    }
  };

  PayrollSummary summary;
  std::vector<std::string> row;
  PayInput input;
  input.futaRate = options.futaRate;
  const PayInput defaults;
  // The gross paid so far this year to each employee of --ytd-by, by the value of that
  // column: memory grows with the employees, not the rows.
  std::unordered_map<std::string, Extended> paid;
  PayResult wrongFieldCount;
  try {
    if (!reader.readRow(row)) {
      throw CsvError(1,
                     "empty input: the first line must name the columns " + requiredColumnNames());
    }
    if (reader.fieldCount() > MaxColumns) {
      throw CsvError(reader.rowLine(),
                     "more than " + std::to_string(MaxColumns) + " columns in the header");
    }
    const CsvFormat format = reader.format();
    const char separator = format.separator;
    // Amount texts hold digits, a full stop, a minus sign and the letters of exponent form,
    // INF and NAN: they need quotes only when one of those separates the fields.
    const bool amountsNeedQuotes =
        std::string_view("0123456789.-+EINFA").find(separator) != std::string_view::npos;
    const PayrollColumns columns = findColumns(row, reader.rowLine(), options.columns,
                                               format.separator, options.groups, options.ytdBy);
    summary.groups = columns.groups;
    PayCalculator calculator(columns.groups);
    // One field more than the header is enough to tell a row that has too many.
    reader.keepFields(columns.count + 1);

    out.append(csvPreamble(format));
    bool first = true;
    for (const PayrollColumns::Cell& cell : columns.output) {
      if (!first) out.push_back(separator);
      first = false;
      if (cell.result && !cell.header) {
        out.append(ResultColumns[cell.index].name);
      } else if (cell.result) {
        out.append(reader.rawField(*cell.header));
      } else {
        out.append(reader.rawField(cell.index));
      }
    }
    out.append(format.lineEnd);

    while (reader.readRow(row)) {
      if (reader.rowIsEmpty()) continue;
      const PayResult* result = &wrongFieldCount;
      if (reader.fieldCount() != columns.count) {
        wrongFieldCount.error =
            std::string(reader.fieldCount() > columns.count ? "too many" : "too few") +
            " fields: " + std::to_string(reader.fieldCount()) + " where the header has " +
            std::to_string(columns.count);
      } else {
        for (std::size_t c = 0; c < InputColumns.size(); ++c) {
          const InputColumn& column = InputColumns[c];
          std::string_view& text = input.*column.text;
          if (columns.input[c] && (column.required || !row[*columns.input[c]].empty())) {
            text = row[*columns.input[c]];
          } else {
            text = defaults.*column.text;
          }
        }
        Extended* employeePaid = nullptr;
        if (columns.ytdBy) {
          employeePaid = &paid.try_emplace(row[*columns.ytdBy], Extended(0)).first->second;
          input.ytd = *employeePaid;
        }
        result = &calculator.calculate(input);
        if (employeePaid != nullptr && result->done()) {
          const PayFigures& figures = calculator.figures();
          *employeePaid = *employeePaid + figures.gross;
          if (options.totals) {
            const std::string& employee = row[*columns.ytdBy];
            if (figures.ssWages < figures.gross && !(*figures.ytd > SocialSecurityWageBase)) {
              summary.crossings.push_back({employee, reader.rowLine(), SocialSecurityWageBase});
            }
            if (figures.additionalMedicare && !(*figures.ytd > AdditionalMedicareThreshold)) {
              summary.crossings.push_back(
                  {employee, reader.rowLine(), AdditionalMedicareThreshold});
            }
          }
        }
      }
      ++summary.rows;
      if (!result->done()) {
        ++summary.rowsWithErrors;
      } else if (options.totals) {
        summary.gross.add(amountText(*strictAmount(input.gross), AmountForm::Plain));
        summary.withholding.add(result->withholding);
        summary.socialSecurity.add(result->socialSecurity);
        summary.medicare.add(result->medicare);
        summary.net.add(result->net);
        if (columns.groups.year) summary.additionalMedicare.add(result->additionalMedicare);
        if (columns.groups.employer) {
          summary.employerSocialSecurity.add(result->employerSocialSecurity);
          summary.employerMedicare.add(result->employerMedicare);
          summary.futa.add(result->futa);
        }
      }
      first = true;
      for (const PayrollColumns::Cell& cell : columns.output) {
        if (!first) out.push_back(separator);
        first = false;
        if (cell.result) {
          const std::string& text = result->*ResultColumns[cell.index].text;
          if (amountsNeedQuotes || &text == &result->error) {
            appendCsvField(out, text, separator);
          } else {
            out.append(text);
          }
        } else {
          out.append(reader.rawField(cell.index));  // empty for a field the row lacks
        }
      }
      out.append(format.lineEnd);
      if (out.size() >= OutputBlock) {
        flush();
      }
    }
  } catch (const CsvError&) {
    flush();
    throw;
  } catch (const InputOutputError&) {
    if (!writing) flush();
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

StandardStreams openClosedStandardStreams() {
  StandardStreams streams;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!openNullIfClosed(fd)) continue;
    if (fd == STDIN_FILENO) streams.inputClosed = true;
    if (fd == STDOUT_FILENO) streams.outputClosed = true;
  }
  return streams;
}

namespace {

// The signal that asked the run to end, 0 while none did.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int signal) {
  stopSignal = signal;
}

// Thrown where the run notices a signal: the output so far ends on a whole row.
struct Stopped {};

// The end of the first row that ends after offset in text, a run of whole rows in our own
// output (a row ends at the last byte of its line end outside quotes); text.size() when
// none does.
std::size_t rowEndAfter(std::string_view text, std::size_t offset, char lineEndByte) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == lineEndByte && i >= offset) {
      return i + 1;
    }
  }
  return text.size();
}

// The end of the last whole row within the first count bytes of text, and how many rows end
// there.
struct RowEnd {
  std::size_t end = 0;
  std::uint64_t rows = 0;
};
RowEnd lastRowEnd(std::string_view text, std::size_t count, char lineEndByte) {
  bool quoted = false;
  RowEnd last;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == lineEndByte) {
      last.end = i + 1;
      ++last.rows;
    }
  }
  return last;
}

// The rows in a run of whole rows of our own output; without quotes, every line end byte
// ends one.
std::uint64_t rowCount(std::string_view rows, char lineEndByte) {
  if (rows.find('"') == std::string_view::npos) {
    return static_cast<std::uint64_t>(std::count(rows.begin(), rows.end(), lineEndByte));
  }
  return lastRowEnd(rows, rows.size(), lineEndByte).rows;
}

// The name of the temporary file for the output file name: ".name.XXXXXX", the last six
// characters to be made unique. The part taken from name is cut short where the whole would
// pass the folder's limit on a name (an output name of 250 bytes is a valid one), and never
// inside a UTF-8 character.
std::string temporaryName(const std::string& name, std::size_t limit) {
  constexpr std::size_t added = 8;  // "." before the name and ".XXXXXX" after it
  std::size_t kept = name.size();
  if (limit > added && kept > limit - added) {
    kept = limit - added;
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  }
  return "." + name.substr(0, kept) + ".XXXXXX";
}

// Where the rows go: standard output, a FIFO or a device written as a stream, or a
// temporary file beside the output file that takes its name once it is complete.
class RowOutput {
 public:
  RowOutput() = default;
  RowOutput(const RowOutput&) = delete;
  RowOutput& operator=(const RowOutput&) = delete;
  ~RowOutput() {
    if (stream_ || !temporary_.empty()) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  // Opens the FIFO or device found at path (seen: what was found there) to write the rows
  // into it as they come, as a stream; false when a regular file stands there by now, to be
  // replaced as any is.
  bool openStream(const std::string& path, const struct stat& seen) {
    const int fd = openStreamOutput(path);
    if (fd < 0) {
      const int error = errno;
      if (error == ENXIO && S_ISFIFO(seen.st_mode)) {
        throw InputOutputError("cannot write the output: no one reads the FIFO '" + path +
                               "'; start its reader first");
      }
#ifdef S_ISSOCK
      if (error == ENXIO && S_ISSOCK(seen.st_mode)) {
        throw InputOutputError("cannot write the output: '" + path +
                               "' is a socket; give a file, a FIFO or a device");
      }
#endif
      throw InputOutputError("cannot write the output: " + systemMessage(error));
    }
    // The type that counts is that of what was opened: a FIFO or a file may have been put
    // in the place of what was looked at.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      const int error = errno;
      ::close(fd);
      throw InputOutputError("cannot write the output: " + systemMessage(error));
    }
    if (S_ISREG(opened.st_mode)) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    stream_ = true;
    regular_ = false;
    rowEndAt_ = 0;
    return true;
  }

  // Creates the temporary file for path, readable and writable by its owner alone while
  // the rows are written, whatever mode the file it is to replace has. A file at path that
  // the runner may not write is refused before anything is written.
  void create(const std::string& path) {
    if (isReadOnlyFile(path)) {
      throw InputOutputError("cannot write the output: '" + path +
                             "' is read-only; it is left as it is");
    }
    const std::filesystem::path target(path);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string pattern =
        (folder / temporaryName(target.filename().string(), nameLimit(folder.string()))).string();
    fd_ = createExclusiveFile(pattern);
    if (fd_ < 0) throw InputOutputError("cannot create the output: " + systemMessage(errno));
    temporary_ = pattern;
    final_ = path;
    regular_ = false;  // nothing to cut back: an incomplete file is removed whole
  }

  void useStandardOutput() {
    fd_ = STDOUT_FILENO;
    struct stat output {};
    regular_ = ::fstat(fd_, &output) == 0 && S_ISREG(output.st_mode);
    if (regular_) {
      startSize_ = output.st_size;
      startOffset_ = writePosition(fd_, output);
      appending_ = isAppending(fd_);
      regular_ = startOffset_ >= 0;
    }
    rowEndAt_ = regular_ ? startOffset_ : 0;
  }

  void setFormat(const CsvFormat& format) {
    lineEndByte_ = format.lineEnd.back();
    preambleRows_ = format.separatorLine ? 1 : 0;
  }

  // Writes a run of whole rows. A signal noticed before or during the write ends it after
  // the row being written. A failure cuts a regular file back to its last whole row when
  // this run alone has written it; otherwise it says where the last whole row ends.
  void write(std::string_view rows) {
    if (stopSignal != 0) throw Stopped{};
    calls_.clear();
    std::size_t done = 0;
    while (done < rows.size()) {
      const ssize_t written = ::write(fd_, rows.data() + done, ioCount(rows.size() - done));
      if (written >= 0) {
        done += static_cast<std::size_t>(written);
        written_ += static_cast<std::uint64_t>(written);
        calls_.emplace_back(done, position());
      } else if (errno != EINTR) {
        fail(rows, done, errno);
      }
      if (stopSignal != 0 && done < rows.size()) {
        const std::size_t end = rowEndAfter(rows, done, lineEndByte_);
        write(rows.substr(done, end - done), true);
        throw Stopped{};
      }
    }
    wholeRows_ += rowCount(rows, lineEndByte_);
    if (!calls_.empty()) rowEndAt_ = calls_.back().second;
  }

  // Makes the output file complete, gives it its mode and then its name.
  void finish() {
    if (stream_) {
      stream_ = false;
      if (::close(fd_) != 0) {
        throw InputOutputError("cannot write the output: " + systemMessage(errno));
      }
      return;
    }
    if (temporary_.empty()) return;
    int error = 0;
    if (giveFinalMode(fd_, final_) != 0 || syncFile(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error != 0) {
      throw InputOutputError("cannot write the output: " + systemMessage(error));
    }
    if (const int denied = replaceFile(temporary_, final_); denied != 0) {
      ::unlink(temporary_.c_str());
      temporary_.clear();
      throw InputOutputError("cannot write the output: " + systemMessage(denied));
    }
    temporary_.clear();
  }

 private:
  // Where the output stands after a write: the file's offset (which for a file open for
  // appending is the end of this write, wherever others' writes put it), or the bytes of
  // this run in a stream.
  off_t position() const {
    if (!regular_) return static_cast<off_t>(written_);
    const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
    return offset >= 0 ? offset : startOffset_ + static_cast<off_t>(written_);
  }

  // Why a regular output may not be cut back: others may have written to it since the run
  // started, and a cut would take their bytes. Nothing when this run alone has written it
  // since its start, at its end.
  std::optional<std::string> othersMayHaveWritten() const {
    if (appending_) return "it is open for appending, and others may append to it too";
    struct stat now {};
    if (startOffset_ != startSize_ || ::fstat(fd_, &now) != 0 ||
        now.st_size != startSize_ + static_cast<off_t>(written_)) {
      return "it holds bytes this run did not write";
    }
    return std::nullopt;
  }

  // A write failed after done bytes of rows went out: an incomplete temporary file is
  // removed whole, a regular file this run alone wrote is cut back to its last whole row;
  // otherwise the message says where that row ends, so that the rest can be told apart.
  [[noreturn]] void fail(std::string_view rows, std::size_t done, int error) {
    const std::string message = "cannot write the output: " + systemMessage(error);
    if (!temporary_.empty()) throw InputOutputError(message);
    const RowEnd last = lastRowEnd(rows, done, lineEndByte_);
    off_t end = rowEndAt_;
    if (last.end > 0) {
      // The write that took the row's last byte tells where it landed.
      for (const auto& [callEnd, after] : calls_) {
        if (callEnd >= last.end) {
          end = after - static_cast<off_t>(callEnd - last.end);
          break;
        }
      }
    }
    std::string notCut;
    if (regular_) {
      const std::optional<std::string> others = othersMayHaveWritten();
      if (!others) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, end);
        throw InputOutputError(message);
      }
      notCut = "the file is not cut back, since " + *others + "; ";
    }
    throw InputOutputError(message + "; " + notCut + lastRowText(wholeRows_ + last.rows, end));
  }

  // Where the last whole row of this run ends, rows being the rows written whole, the
  // separator line and the header among them.
  std::string lastRowText(std::uint64_t rows, off_t end) const {
    const std::string offset = std::to_string(end);
    const std::uint64_t before = preambleRows_ + 1;
    if (rows < before) {
      return "not even the header was written whole; this run's output starts at byte offset " +
             offset;
    }
    const std::uint64_t after = rows - before;
    return "the last whole row written is " +
           (after == 0 ? std::string("the header")
                       : "row " + std::to_string(after) + " after the header") +
           ", which ends at byte offset " + offset;
  }

  // The rest of the row being written when a signal came: written whole, signals or not.
  void write(std::string_view rest, bool) {
    while (!rest.empty()) {
      const ssize_t written = ::write(fd_, rest.data(), ioCount(rest.size()));
      if (written < 0 && errno != EINTR) return;
      if (written > 0) rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  int fd_ = -1;
  bool stream_ = false;          // fd_ is a FIFO or device of the output's name, opened here
  bool regular_ = false;         // standard output is a regular file
  bool appending_ = false;       // and is open for appending
  off_t startSize_ = 0;          // its size when the run started
  off_t startOffset_ = 0;        // where the run's first write was to land
  std::uint64_t written_ = 0;    // bytes this run has written
  std::uint64_t wholeRows_ = 0;  // rows this run has written whole, before the current block
  off_t rowEndAt_ = 0;           // where the last of them ends
  // The writes of the current block: the bytes of it written by each, and the position
  // after it.
  std::vector<std::pair<std::size_t, off_t>> calls_;
  std::uint64_t preambleRows_ = 0;  // a separator line before the header
  char lineEndByte_ = '\n';
  std::string temporary_;
  std::string final_;
};

// Looks at what stands at path, links followed, through a descriptor that opens nothing for
// reading or writing (a FIFO put there does not hold the run, a device sees no open): false
// when nothing does. Its stat goes to found, and whether it is the input open as inputFd to
// isInput (compared through the open descriptors, since on Windows a file's identity is not
// in its stat).
bool lookAtOutput(const std::string& path, int inputFd, const struct stat& input,
                  struct stat& found, bool& isInput) {
  isInput = false;
  const int fd = ::open(path.c_str(), ProbeFileFlags);
  if (fd < 0) return false;
  const bool seen = ::fstat(fd, &found) == 0;
  isInput = seen && S_ISREG(found.st_mode) && sameFile(inputFd, input, fd, found);
  ::close(fd);
  return seen;
}

}  // namespace

int runPayrollFile(const std::string& path, const RunOptions& options) {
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
  if (standardInput && options.streams.inputClosed) return report("standard input is closed");
  if (options.output.empty() && options.streams.outputClosed) {
    return report("standard output is closed; give an output file with -o FILE");
  }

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
  if (options.output.empty()) {
    if (S_ISREG(input.st_mode) && ::fstat(STDOUT_FILENO, &output) == 0 &&
        sameFile(fd, input, STDOUT_FILENO, output)) {
      return report("standard output is the input file itself; write the results to another file");
    }
  }
  // A FIFO or a device at the output's name is written into as a stream, never replaced.
  struct stat target {};
  bool streamOutput = false;
  if (!options.output.empty()) {
    bool isInput = false;
    if (lookAtOutput(options.output, fd, input, target, isInput)) {
      if (isInput) {
        return report(
            "the output file is the input file itself; write the results to another file");
      }
      if (S_ISDIR(target.st_mode)) {
        return report("cannot write the output: " + systemMessage(EISDIR));
      }
      streamOutput = !S_ISREG(target.st_mode);
    }
  }

  // The bar shares a terminal with nothing: not with rows written to the same terminal.
  struct stat errorStream {};
  const bool outputOnTheTerminal = options.output.empty() && ::isatty(STDOUT_FILENO) &&
                                   ::fstat(STDERR_FILENO, &errorStream) == 0 &&
                                   ::fstat(STDOUT_FILENO, &output) == 0 &&
                                   output.st_rdev == errorStream.st_rdev;
  std::optional<ProgressBar> bar;
  if (options.progress && S_ISREG(input.st_mode) &&
      static_cast<std::uint64_t>(input.st_size) > ProgressMinBytes && ::isatty(STDERR_FILENO) &&
      !outputOnTheTerminal) {
    bar.emplace(static_cast<std::uint64_t>(input.st_size), STDERR_FILENO);
  }

  // A signal to end the run ends it on a whole row; a second one ends it at once.
  stopSignal = 0;
  catchStopSignals(noteStopSignal);

  std::uint64_t bytesRead = 0;
  CsvReader reader(
      [&](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
          if (stopSignal != 0) throw Stopped{};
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
      },
      payrollReaderOptions(options.payroll));

  int status = ExitFailure;
  {
    RowOutput rows;
    try {
      if (options.output.empty()) {
        rows.useStandardOutput();
      } else if (!streamOutput || !rows.openStream(options.output, target)) {
        rows.create(options.output);
      }
      const PayrollSummary summary = calculatePayroll(
          reader,
          [&](std::string_view text) {
            rows.setFormat(reader.format());
            rows.write(text);
          },
          options.payroll);
      rows.finish();
      if (bar) bar->clear();
      status = summary.rowsWithErrors > 0 ? ExitRowErrors : ExitDone;
      if (options.payroll.totals) {
        try {
          writeAll(STDERR_FILENO, summaryLines(summary));
        } catch (const InputOutputError&) {
          // The results are written, but the totals asked for are lost: a script that checks
          // them against the bank transfer must not take the run for a whole one.
          status = ExitFailure;
        }
      }
    } catch (const CsvError& error) {
      if (bar) bar->clear();
      report(error.what());
    } catch (const InputOutputError& error) {
      if (bar) bar->clear();
      report(error.what());
    } catch (const Stopped&) {
      if (bar) bar->clear();
      status = -1;
    }
  }  // an output file not finished is removed here
  if (status == -1) {
    // End by the signal, as the default action would have: the caller sees which.
    const int signal = stopSignal;
    std::signal(signal, SIG_DFL);
    ::raise(signal);
    return 128 + signal;
  }
  return status;
}

}  // namespace payroll
