#pragma once

#include <cstdint>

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

}  // namespace payroll
