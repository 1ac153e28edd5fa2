#pragma once

#include <cstdint>
#include <optional>

#include "engine/extended.hpp"
#include "engine/selections.hpp"

namespace payroll {

// All engine arithmetic is the 80-bit extended format (Extended): a 64-bit significand,
// round to nearest even after every operation. Payrolls computed that way are the ones
// users compare against, and plain doubles give different cents.

// The value of one withholding allowance per week and per month, as the nearest doubles to
// the decimal values; they are widened to extended precision where used.
inline constexpr double WeeklyAllowance = 76.9;
inline constexpr double MonthlyAllowance = 333.3;

// Federal income tax to withhold for one pay period by the 2015 percentage method.
// `pay` is the gross pay for the selected period; `allowances` may be zero or negative;
// `status` is the status selection and `period` the period selection, each None when
// nothing is selected (an index that names no choice counts as None).
// Returns the tax for the period, zero or positive, unrounded. Never fails.
Extended CalcWithholding(Extended pay, std::int32_t allowances, Status status, Period period);

// How CalcWithholding came to its tax, every value the one it computed, for a worksheet.
struct WithholdingSteps {
  bool weeklyTable = false;             // the weekly table, else the monthly one
  Status table = Status::Married;       // the table's status
  int payFactor = 0;                    // the pay halved (-1, bi-weekly), doubled (1) or not (0)
  Extended pay;                         // the pay as given
  Extended tablePay;                    // the pay for the table's period
  std::int32_t allowances = 0;          // the count given
  double allowanceValue = 0;            // one allowance for the table's period
  Extended allowancesAmount;            // allowances times allowanceValue
  Extended wage;                        // the taxable wage, tablePay - allowancesAmount
  std::int32_t floor = 0;               // below it nothing is withheld
  std::optional<std::int32_t> over;     // the bracket's lower bound; nothing under the floor
  std::optional<std::int32_t> notOver;  // its upper bound; nothing for the last bracket
  Extended base;                        // the bracket's base amount
  Extended rate;                        // its rate
  Extended tableTax;                    // the tax for the table's period
  Extended tax;                         // the tax for the pay period, as returned
};

// CalcWithholding step by step: the same tax, in steps.tax, with how it came about.
WithholdingSteps withholdingSteps(Extended pay, std::int32_t allowances, Status status,
                                  Period period);

}  // namespace payroll
