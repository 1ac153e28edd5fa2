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
// The Additional Medicare rate (0.9 %) and the FUTA rate after the full state credit
// (0.6 %) as factors, the extended values nearest to the decimals.
constexpr Extended AdditionalMedicareFactor = -0.009_x;
constexpr Extended FutaFactor = -0.006_x;

// The wages of this pay under a wage base: min(gross, max(base - Y, 0)), the inner max
// first.
Extended underBase(Extended gross, std::int32_t base, Extended ytd) {
  const Extended left = Extended(base) - ytd;
  const Extended room = left > 0 ? left : Extended(0);
  return gross < room ? gross : room;
}

}  // namespace

std::string_view warningText(CalcOutcome outcome) {
  switch (outcome) {
    case CalcOutcome::GrossInvalid:
      return "Error in Gross Salary";
    case CalcOutcome::OtherInvalid:
      return "Error in Other/Misc";
    case CalcOutcome::YearToDateInvalid:
      return "Error in YTD Gross";
    case CalcOutcome::Done:
      break;
  }
  return {};
}

CalcOutcome Calculate(CalculatorFields& fields, std::string_view SSRate, AmountForm form) {
  PayFigures figures;
  return Calculate(fields, SSRate, form, PayYear{}, figures);
}

CalcOutcome Calculate(CalculatorFields& fields, std::string_view SSRate, AmountForm form,
                      const PayYear& year, PayFigures& figures) {
  const std::optional<Extended> gross = strictAmount(fields.Edit1);
  if (!gross) {
    return CalcOutcome::GrossInvalid;
  }
  // Only checked here; the net adds the value read back below.
  if (!strictAmount(fields.Edit6)) {
    return CalcOutcome::OtherInvalid;
  }
  if (year.ytdText && !strictAmount(*year.ytdText)) {
    return CalcOutcome::YearToDateInvalid;
  }
  const std::int32_t dependents = readInteger(fields.Edit7);

  // The window's CalcWithholding, step by step, so that a worksheet can show each step.
  const WithholdingSteps steps = withholdingSteps(*gross, dependents, fields.status, fields.period);
  const Extended tax = steps.tax;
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
  const std::optional<Extended> ytd = year.ytdText ? readFloat(*year.ytdText) : year.ytd;
  const Extended rate = readFloat(SSRate) / 100;
  const Extended futaFactor =
      year.futaRate.empty() ? FutaFactor : -(readFloat(year.futaRate) / 100);

  // Extended precision throughout; Social Security and Medicare enter the net unrounded.
  // Without a year to date nothing stops at a wage base: Social Security is paid on the
  // whole gross, as the window does.
  const Extended ssWages = ytd ? underBase(gross2, SocialSecurityWageBase, *ytd) : gross2;
  const Extended socialSecurity = (-rate) * ssWages;
  const Extended medicare = MedicareFactor * gross2;
  std::optional<Extended> additionalMedicare;
  if (ytd) {
    const Extended left = Extended(AdditionalMedicareThreshold) - *ytd;
    const Extended over = gross2 - (left > 0 ? left : Extended(0));
    if (over > 0) additionalMedicare = AdditionalMedicareFactor * over;
  }
  Extended net = gross2 + socialSecurity + medicare + withholding + other;
  if (additionalMedicare) net = net + *additionalMedicare;
  const Extended futaWages = ytd ? underBase(gross2, FutaWageBase, *ytd) : gross2;

  std::string socialSecurityText = amountText(socialSecurity, form);
  std::string medicareText = amountText(medicare, form);
  std::string netText = amountText(net, form);
  fields.Edit3 = std::move(socialSecurityText);
  fields.Edit4 = std::move(medicareText);
  fields.Edit5 = std::move(netText);
  figures = {.gross = gross2,
             .withholding = withholding,
             .other = other,
             .rate = rate,
             .ytd = ytd,
             .ssWages = ssWages,
             .socialSecurity = socialSecurity,
             .medicare = medicare,
             .additionalMedicare = additionalMedicare,
             .futa = futaFactor * futaWages,
             .net = net,
             .steps = steps};
  return CalcOutcome::Done;
}

}  // namespace payroll
