#pragma once

// Names in a sentence: "a, b and c" (or "a, b or c").

#include <iterator>
#include <string>
#include <string_view>

namespace payroll {

// The text nameOf gives for each item of names, separated by ", " and, before the last, by
// last (" and ", " or ", or ", " again).
template <typename Names, typename NameOf>
std::string listed(const Names& names, NameOf&& nameOf, std::string_view last) {
  std::string text;
  std::size_t count = 0;
  for (const auto& item : names) {
    ++count;
    if (count > 1) text += count == std::size(names) ? last : ", ";
    text += nameOf(item);
  }
  return text;
}

}  // namespace payroll
