#pragma once

// Helpers the number readers share. Internal to the engine.

#include <cstddef>
#include <string_view>

#include "engine/decimal_conversion.hpp"  // detail::isDigit

namespace payroll::detail {

inline std::size_t skipSpaces(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  return i;
}

inline std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(text[i])) {
    ++i;
  }
  return i;
}

}  // namespace payroll::detail
