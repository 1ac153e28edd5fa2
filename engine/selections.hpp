#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The window's two selections as types of their own, so that a status cannot be passed
// where a period is expected. Each holds the index its radio group holds, -1 when nothing
// is selected: the underlying type is the 32-bit index, so any index a group or a caller
// passes (one that names no choice included) keeps its value. fromIndex and indexOf convert
// at the controls, which hold raw indexes.
namespace payroll {

enum class Status : std::int32_t { None = -1, Single = 0, Married = 1 };
enum class Period : std::int32_t {
  None = -1,
  Weekly = 0,
  BiWeekly = 1,
  SemiMonthly = 2,
  Monthly = 3
};

constexpr std::int32_t indexOf(Status choice) {
  return static_cast<std::int32_t>(choice);
}
constexpr std::int32_t indexOf(Period choice) {
  return static_cast<std::int32_t>(choice);
}

namespace detail {
// The name of the choice at index; an index that names no choice (-1 included) gives the
// last name.
template <std::size_t N>
constexpr std::string_view choiceName(const std::array<std::string_view, N>& names,
                                      std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? names[static_cast<std::size_t>(index)]
                                                           : names.back();
}
}  // namespace detail

}  // namespace payroll

namespace payroll::status {
using enum Status;                        // status::Single is Status::Single
inline constexpr std::int32_t Count = 2;  // the number of choices
// The choices' names in index order: the window's captions, the names the copy of all values
// writes, and the names payroll-calc reads.
inline constexpr std::array<std::string_view, Count> Names{"Single", "Married"};
constexpr Status fromIndex(std::int32_t index) {
  return static_cast<Status>(index);
}
// The name the copy of all values writes: a status that names no choice (None included)
// reads as the last one.
constexpr std::string_view nameOf(Status choice) {
  return detail::choiceName(Names, indexOf(choice));
}
}  // namespace payroll::status

namespace payroll::period {
using enum Period;                        // period::Weekly is Period::Weekly
inline constexpr std::int32_t Count = 4;  // the number of choices
inline constexpr std::array<std::string_view, Count> Names{"Weekly", "BiWeekly", "SemiMonthly",
                                                           "Monthly"};
constexpr Period fromIndex(std::int32_t index) {
  return static_cast<Period>(index);
}
constexpr std::string_view nameOf(Period choice) {
  return detail::choiceName(Names, indexOf(choice));
}
}  // namespace payroll::period
