/*
 * Turns one set of input texts into the window's results. calculate resolves the period and status
 * names, loads the kept CalculatorFields, runs Calculate and moves the four amount texts into
 * result_, adding the texts of the groups asked for. Every refusal goes through fail, which
 * empties all result texts and keeps only the message, so a reused result_ never carries an
 * earlier row's amounts. resultLines and resultCsv then render a PayResult; resultCsv walks
 * ResultColumns so that its header and row keep one order.
 */
#include "cli/pay_calculator.hpp"

#include <algorithm>
#include <cstddef>

#include "cli/csv.hpp"
#include "cli/text_list.hpp"
#include "engine/ascii.hpp"
#include "engine/numbers.hpp"
#include "engine/selections.hpp"

namespace payroll {

namespace {

// The window's choice with this name, in any letter case.
template <typename Choice, std::size_t N>
std::optional<Choice> choiceNamed(const std::array<std::string_view, N>& names,
                                  std::string_view name) {
  // A payroll spells the names as the window does, mostly: the exact match first.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<Choice>(i);
  }
  // Letter case stops counting only when no name matches exactly; the first name equal without
  // case wins.
  for (std::size_t i = 0; i < N; ++i) {
    if (equalsIgnoringCase(names[i], name)) return static_cast<Choice>(i);
  }
  return std::nullopt;
}

template <std::size_t N>
std::string choiceList(const std::array<std::string_view, N>& names) {
  return listed(
      names, [](std::string_view name) { return std::string(name); }, " or ");
}

}  // namespace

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
    // Pads so that every value ends in one column: with labels "Net" (3) and "Withholding" (11)
    // and values "12.50" (5) and "1200.00" (7), the Net line gets 11-3+2+7-5 = 12 blanks, and both
    // values end at column 20.
    out.append(labelWidth - label.size() + 2 + valueWidth - value.size(), ' ');
    out.append(value);
    out.push_back('\n');
  }
  return out;
}

std::optional<Period> periodIndex(std::string_view name) {
  return choiceNamed<Period>(period::Names, name);
}

std::optional<Status> statusIndex(std::string_view name) {
  return choiceNamed<Status>(status::Names, name);
}

void PayCalculator::fail(std::string_view message) {
  // Clears the error too before setting it, so no amount or group text survives a refusal.
  for (const ResultColumn& column : ResultColumns) (result_.*column.text).clear();
  result_.error.assign(message);
}

std::string_view PayCalculator::checkedText(std::string_view text, std::string& plain) const {
  // Without a reading, with strict reading, or for an empty text, the text goes to the engine as
  // it is.
  if (!amounts_ || !amounts_->shown || text.empty()) return text;
  // "x" is a text the strict check refuses, so the engine reports the amount with its own warning.
  if (!plainAmount(text, amounts_->decimal, plain)) plain.assign("x");
  return plain;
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
  fields_.Edit1.assign(checkedText(input.gross, plainGross_));
  fields_.Edit6.assign(checkedText(input.other, plainOther_));
  fields_.Edit7.assign(input.dependents);
  fields_.period = *periodChoice;
  fields_.status = *statusChoice;
  PayYear year;
  // A year-to-date text wins over the numeric ytd, which is then left unset.
  if (!input.ytdGross.empty()) {
    year.ytdText = checkedText(input.ytdGross, plainYtd_);
  } else {
    year.ytd = input.ytd;
  }
  year.futaRate = input.futaRate;
  try {
    const CalcOutcome outcome = Calculate(fields_, input.ssRate, AmountForm::Plain, year, figures_);
    if (outcome != CalcOutcome::Done) {
      std::string message(warningText(outcome));
      if (amounts_) {
        // Picks the input the refusal concerns: gross, other, and otherwise the year-to-date
        // gross.
        const std::string_view text = outcome == CalcOutcome::GrossInvalid   ? input.gross
                                      : outcome == CalcOutcome::OtherInvalid ? input.other
                                                                             : input.ytdGross;
        // The reason explains the text as given, not its plain form.
        message += ": " + amountRefusal(text, *amounts_);
      }
      fail(message);
      return result_;
    }
  } catch (const ConversionError& error) {
    fail(error.message());
    return result_;
  }
  // swap hands the engine's texts over without copying them and leaves the previous result's
  // strings in fields_.
  result_.withholding.swap(fields_.Edit2);
  result_.socialSecurity.swap(fields_.Edit3);
  result_.medicare.swap(fields_.Edit4);
  result_.net.swap(fields_.Edit5);
  // Group texts are set only when asked for; otherwise they stay empty.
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
  // Cleared last, so done() is true only after every text is in place.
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

std::string resultCsv(const PayResult& result, ResultGroups groups) {
  std::vector<std::string> header;
  std::vector<std::string> row;
  for (const ResultColumn& column : ResultColumns) {
    // A column not asked for is skipped in both header and row, so they stay aligned; error is
    // always written, last.
    if (!isWritten(column, groups)) continue;
    header.emplace_back(column.name);
    row.push_back(result.*column.text);
  }
  std::string out;
  appendCsvRow(out, header);
  appendCsvRow(out, row);
  return out;
}

}  // namespace payroll
