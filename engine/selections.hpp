#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The indexes of the window's two selections, as the radio groups hold them: -1 when
// nothing is selected. The engine takes any 32-bit index; these are the ones that mean
// something.
namespace payroll::status {
inline constexpr std::int32_t None = -1;
inline constexpr std::int32_t Single = 0;
inline constexpr std::int32_t Married = 1;
inline constexpr std::int32_t Count = 2;  // the number of choices
// The choices' names in index order: the window's captions, the names the copy of all values
// writes, and the names payroll-calc reads.
inline constexpr std::array<std::string_view, Count> Names{"Single", "Married"};
// The name the copy of all values writes: an index that names no choice (-1 included) reads
// as the last one.
constexpr std::string_view nameOf(std::int32_t index) {
  return index >= 0 && index < Count ? Names[static_cast<std::size_t>(index)] : Names.back();
}
}  // namespace payroll::status

namespace payroll::period {
inline constexpr std::int32_t None = -1;
inline constexpr std::int32_t Weekly = 0;
inline constexpr std::int32_t BiWeekly = 1;
inline constexpr std::int32_t SemiMonthly = 2;
inline constexpr std::int32_t Monthly = 3;
inline constexpr std::int32_t Count = 4;  // the number of choices
inline constexpr std::array<std::string_view, Count> Names{"Weekly", "BiWeekly", "SemiMonthly",
                                                           "Monthly"};
constexpr std::string_view nameOf(std::int32_t index) {
  return index >= 0 && index < Count ? Names[static_cast<std::size_t>(index)] : Names.back();
}
}  // namespace payroll::period
