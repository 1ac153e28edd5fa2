#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/amount_text.hpp"
#include "engine/selections.hpp"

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
  Done,          // the four result texts were written
  GrossInvalid,  // the gross text failed the strict amount check; nothing changed
  OtherInvalid,  // the other/misc text failed the strict amount check; nothing changed
};

// The warning text the window shows for an invalid amount ("Error in Gross Salary",
// "Error in Other/Misc"); empty for Done.
std::string_view warningText(CalcOutcome outcome);

// Turns the input texts, the two selections and the Social Security rate text (percent)
// into the four result texts. Only Edit2..Edit5 are written. Throws ConversionError when
// the dependents text is not an integer (nothing changed) or when the read-back of the
// gross, the displayed withholding or the other/misc text, or the rate text, cannot be
// read (the new withholding text stays, the other three results keep their texts). The
// messages are the same in either form: the withholding is read back as the window shows it.
CalcOutcome Calculate(CalculatorFields& fields, std::string_view SSRate,
                      AmountForm form = AmountForm::Aligned);

}  // namespace payroll
