#include "engine/calculate.hpp"

#include <optional>
#include <utility>

#include "engine/decimal_conversion.hpp"
#include "engine/numbers.hpp"
#include "engine/withholding.hpp"

namespace payroll {
namespace {

// The Medicare rate as a factor of the gross, the extended value nearest to -0.0145.
constexpr Extended MedicareFactor = -0.0145_x;

}  // namespace

std::string_view warningText(CalcOutcome outcome) {
  switch (outcome) {
    case CalcOutcome::GrossInvalid:
      return "Error in Gross Salary";
    case CalcOutcome::OtherInvalid:
      return "Error in Other/Misc";
    case CalcOutcome::Done:
      break;
  }
  return {};
}

CalcOutcome Calculate(CalculatorFields& fields, std::string_view SSRate, AmountForm form) {
  const std::optional<Extended> gross = strictAmount(fields.Edit1);
  if (!gross) {
    return CalcOutcome::GrossInvalid;
  }
  // Only checked here; the net adds the value read back below.
  if (!strictAmount(fields.Edit6)) {
    return CalcOutcome::OtherInvalid;
  }
  const std::int32_t dependents = readInteger(fields.Edit7);

  const Extended tax = CalcWithholding(*gross, dependents, fields.status, fields.period);
  // Made in the window's form, which is read back below; the plain form is the same text
  // without its leading blanks.
  const std::string withholdingText = amountText(-tax);
  fields.Edit2 = form == AmountForm::Aligned
                     ? withholdingText
                     : withholdingText.substr(withholdingText.find_first_not_of(' '));

  // The net is built from what the user sees: the withholding enters as the cents now
  // displayed, read back from the text of its box (in the window's form, whatever form the
  // caller asked for), so that net plus deductions matches the boxes.
  // The gross and other/misc texts are read again with the ordinary reading, which is
  // not the strict check above: "e5" passes the check but cannot be read back. Any
  // failure here leaves the new withholding standing and the other results as they were.
  const Extended gross2 = readFloat(fields.Edit1);
  const Extended withholding = readFloat(withholdingText);
  const Extended other = readFloat(fields.Edit6);
  const Extended rate = readFloat(SSRate) / 100;

  // Extended precision throughout; Social Security and Medicare enter the net unrounded.
  const Extended socialSecurity = (-rate) * gross2;
  const Extended medicare = MedicareFactor * gross2;
  const Extended net = gross2 + socialSecurity + medicare + withholding + other;

  std::string socialSecurityText = amountText(socialSecurity, form);
  std::string medicareText = amountText(medicare, form);
  std::string netText = amountText(net, form);
  fields.Edit3 = std::move(socialSecurityText);
  fields.Edit4 = std::move(medicareText);
  fields.Edit5 = std::move(netText);
  return CalcOutcome::Done;
}

}  // namespace payroll
