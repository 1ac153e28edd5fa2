#pragma once

// Letter case and blanks of ASCII text, whatever the locale: the names of columns, choices
// and programs are ASCII, and the bytes of other characters are left as they are. Header
// only, so that every layer above the engine may use it without linking anything new.

#include <algorithm>
#include <string_view>

namespace payroll {

// The lower-case letter of an ASCII capital; any other byte as it is.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a and b are the same text but for the letter case of ASCII letters.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// Whether text starts with prefix, the prefix given in lower case and text in any case.
constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
  return text.size() >= lowerPrefix.size() &&
         equalsIgnoringCase(text.substr(0, lowerPrefix.size()), lowerPrefix);
}

// The text without the spaces and tabs around it (a spreadsheet user's blanks).
constexpr std::string_view trimmedBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace payroll
