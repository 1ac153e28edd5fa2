#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/amount_text.hpp"
#include "engine/extended.hpp"
#include "engine/selections.hpp"
#include "engine/withholding.hpp"

namespace payroll {

// The texts and selections of the calculator window, by control name.
struct CalculatorFields {
  std::string Edit1;             // gross salary for the period
  std::string Edit6;             // other/misc adjustment, changes the net only
  std::string Edit7;             // dependents (withholding allowances)
  Status status = status::None;  // RadioGroup1: status::Single, Married or None
  Period period = period::None;  // RadioGroup2: period::Weekly .. Monthly or None
  std::string Edit2;             // withholding
  std::string Edit3;             // Social Security tax
  std::string Edit4;             // Medicare
  std::string Edit5;             // net salary

  bool operator==(const CalculatorFields&) const = default;
};

// The window's names for the four results, beside their boxes Edit2..Edit5; payroll-calc
// prints its results under the same names.
namespace result_label {
inline constexpr std::string_view Withholding = "Withholding";
inline constexpr std::string_view SocialSecurity = "SS Tax";
inline constexpr std::string_view Medicare = "Medicare";
inline constexpr std::string_view Net = "Net Salary";
}  // namespace result_label

// How a calculation ended when it raised no error.
enum class CalcOutcome {
  Done,               // the four result texts were written
  GrossInvalid,       // the gross text failed the strict amount check; nothing changed
  OtherInvalid,       // the other/misc text failed the strict amount check; nothing changed
  YearToDateInvalid,  // the year-to-date text failed the strict amount check; nothing changed
};

// The warning text the window shows for an invalid amount ("Error in Gross Salary",
// "Error in Other/Misc"; "Error in YTD Gross" for a payroll's year to date); empty for Done.
std::string_view warningText(CalcOutcome outcome);

// Turns the input texts, the two selections and the Social Security rate text (percent)
// into the four result texts. Only Edit2..Edit5 are written. Throws ConversionError when
// the dependents text is not an integer (nothing changed) or when the read-back of the
// gross, the displayed withholding or the other/misc text, or the rate text, cannot be
// read (the new withholding text stays, the other three results keep their texts). The
// messages are the same in either form: the withholding is read back as the window shows it.
CalcOutcome Calculate(CalculatorFields& fields, std::string_view SSRate,
                      AmountForm form = AmountForm::Aligned);

// The 2015 wage bases: Social Security is paid on the year's first 118,500 dollars of
// wages, the Additional Medicare Tax withheld on what passes 200,000, the federal
// unemployment tax (FUTA) paid by the employer on the first 7,000.
inline constexpr std::int32_t SocialSecurityWageBase = 118500;
inline constexpr std::int32_t AdditionalMedicareThreshold = 200000;
inline constexpr std::int32_t FutaWageBase = 7000;

// What a payroll run over a year adds to one calculation: the employee's wages paid
// earlier in the year (Y), and the federal unemployment tax rate.
struct PayYear {
  // Y as a text: checked with the strict amount check after the gross and other/misc texts
  // (CalcOutcome::YearToDateInvalid), then read with the ordinary reading with the gross.
  std::optional<std::string_view> ytdText;
  // Y itself, used when there is no text (the sum of the earlier pays of the year).
  std::optional<Extended> ytd;
  // The FUTA rate in percent as a text, read with the ordinary reading; empty for 0.6 %.
  std::string_view futaRate;
};

// The values the calculation works with, the results unrounded. Without a Y the wage
// bases are not applied: Social Security and FUTA are paid on the whole gross, and no
// Additional Medicare is withheld.
struct PayFigures {
  Extended gross;               // G2, the gross read back
  Extended withholding;         // W, the withholding as displayed, read back
  Extended other;               // O
  Extended rate;                // R, the Social Security rate as a fraction
  std::optional<Extended> ytd;  // Y
  Extended ssWages;             // T = min(G2, max(118500 - Y, 0)), or G2 without a Y
  Extended socialSecurity;      // S = (-R) * T; the employer pays the same
  Extended medicare;            // M = -0.0145 * G2; the employer pays the same
  // A = -0.009 * E where E = G2 - max(200000 - Y, 0) is over 0; nothing otherwise
  std::optional<Extended> additionalMedicare;
  Extended futa;           // -F * min(G2, max(7000 - Y, 0)) with F 0.006 or the rate given
  Extended net;            // N = G2 + S + M + W + O, then + A, left to right
  WithholdingSteps steps;  // how the withholding came about
};

// Calculate for a pay of the year: with a Y, Social Security stops at the wage base and
// the Additional Medicare Tax enters the net. Writes the same four texts as Calculate (the
// same with no Y) and, when Done, the values in figures. Fails as Calculate does, and also
// with YearToDateInvalid, or a ConversionError for a year-to-date or FUTA rate text that
// the ordinary reading refuses (after the withholding is written).
CalcOutcome Calculate(CalculatorFields& fields, std::string_view SSRate, AmountForm form,
                      const PayYear& year, PayFigures& figures);

}  // namespace payroll
