/*
 * Builds the text worksheet of one calculation. It lists the federal withholding steps from
 * figures.steps, then Social Security, Medicare, other and the net. It then adds a line with the
 * sum of the amounts as shown, each rounded to the cent, and compares that sum with result.net.
 * Each step is a label padded to a fixed column with the amount right-aligned after it. A value
 * whose 18-digit form has more than two decimals also gets that form in parentheses. The employer
 * lines are added only when groups.employer is set.
 */
#include "cli/worksheet.hpp"

#include <cstddef>
#include <string_view>

#include "cli/payroll_summary.hpp"
#include "engine/numbers.hpp"
#include "engine/selections.hpp"

namespace payroll {

namespace {

// One line of the worksheet: what it is, then the amount right-aligned in a column after
// the widest label.
void addLine(std::string& out, std::string_view what, std::string_view amount) {
  constexpr std::size_t labelWidth = 60;
  constexpr std::size_t amountWidth = 12;
  out.append(what);
  // A label of 60 characters or more still gets one space, so it never runs into the amount.
  out.append(labelWidth > what.size() ? labelWidth - what.size() : 1, ' ');
  // Example: an amount "1234.56" of 7 characters gets 5 spaces, so amounts end in one column. One
  // longer than 12 gets none.
  out.append(amountWidth > amount.size() ? amountWidth - amount.size() : 0, ' ');
  out.append(amount);
}

// A line with an amount with two decimals, and the value to 18 significant digits when the
// two decimals hide some of it.
void addStep(std::string& out, std::string_view what, Extended value) {
  addLine(out, what, amountText(value, AmountForm::Plain));
  const std::string digits = significantText(value);
  const std::size_t point = digits.find('.');
  // Example: "12.345" has its point at 2 and is 6 long, so 6 - 2 - 1 = 3 decimals, more than 2,
  // and it is shown. "12.3" is not shown.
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
  // The sign of payFactor picks the conversion: negative halves bi-weekly pay for the weekly
  // table, positive doubles semi-monthly pay for the monthly one, and zero uses the pay as it is.
  // The same sign undoes it at the end.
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
  // With no bracket the wage is under the floor, and the tax line below carries no formula.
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
  // Year-to-date wages add the earlier-wages and SS-wage lines and make the SS line say "wages"
  // instead of "gross".
  if (figures.ytd) {
    addStep(out, "Wages paid earlier in the year", *figures.ytd);
    addStep(out, "SS wages: min(gross, max(118500 - earlier, 0))", figures.ssWages);
  }
  addStep(out, "SS: -" + significantText(figures.rate) + " x " + (figures.ytd ? "wages" : "gross"),
          figures.socialSecurity);
  addStep(out, "Medicare: -0.0145 x gross", figures.medicare);
  // Shown whenever there are year-to-date wages, as 0 when there is no amount. It enters the sum
  // and the net label only when the amount is present.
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
  // The sum adds each amount's two-decimal text, not the engine's values, so it matches what a
  // reader would add by hand.
  for (const Extended value : {figures.gross, figures.socialSecurity, figures.medicare,
                               figures.withholding, figures.other}) {
    shown.add(amountText(value, AmountForm::Plain));
  }
  if (additional) shown.add(amountText(*figures.additionalMedicare, AmountForm::Plain));
  const std::string sum = shown.text();
  addLine(out, "Sum of the amounts shown", sum);
  out.push_back('\n');
  // The text comparison finds a net that differs from the shown sum by even a cent.
  if (sum != result.net) {
    out += "The net is " + result.net + ", not " + sum +
           ": Social Security and Medicare enter it unrounded, the withholding as shown\n";
  }
  // The employer's SS and Medicare lines repeat the employee's figures.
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

}  // namespace payroll
