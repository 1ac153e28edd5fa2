#pragma once

// Helpers the number readers share. Internal to the engine.

#include <cstddef>
#include <string_view>

namespace payroll::detail {

constexpr bool isDigitChar(char c) {
  return c >= '0' && c <= '9';
}

inline std::size_t skipSpaces(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  return i;
}

inline std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigitChar(text[i])) {
    ++i;
  }
  return i;
}

// Throws ConversionError "'<text>' is not a valid <what> value", the text as it stood.
[[noreturn]] void throwConversion(std::string_view text, const char* what);

}  // namespace payroll::detail
