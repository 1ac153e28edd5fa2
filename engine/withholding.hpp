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
// `status` is the status selection index (0 single, 1 married, -1 none) and `period` the
// period selection index (0 weekly, 1 bi-weekly, 2 semi-monthly, 3 monthly, -1 none).
// Returns the tax for the period, zero or positive, unrounded. Never fails.
Extended CalcWithholding(Extended pay, std::int32_t allowances, std::int32_t status,
                         std::int32_t period);

}  // namespace payroll
