#pragma once

#include <cstdint>

// The indexes of the window's two selections, as the radio groups hold them: -1 when
// nothing is selected. The engine takes any 32-bit index; these are the ones that mean
// something.
namespace payroll::status {
inline constexpr std::int32_t None = -1;
inline constexpr std::int32_t Single = 0;
inline constexpr std::int32_t Married = 1;
inline constexpr std::int32_t Count = 2;  // the number of choices
}  // namespace payroll::status

namespace payroll::period {
inline constexpr std::int32_t None = -1;
inline constexpr std::int32_t Weekly = 0;
inline constexpr std::int32_t BiWeekly = 1;
inline constexpr std::int32_t SemiMonthly = 2;
inline constexpr std::int32_t Monthly = 3;
inline constexpr std::int32_t Count = 4;  // the number of choices
}  // namespace payroll::period
