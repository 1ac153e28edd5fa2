/*
 * Reads text as a signed 32-bit integer and throws a conversion error on anything malformed or out
 * of range. A leading "$", "x", "X", "0x" or "0X" selects a hexadecimal bit pattern. Otherwise an
 * optional sign and decimal digits are summed in 64 bits and checked against that sign's limit.
 */
#include "engine/integer_reading.hpp"

#include <cstddef>
#include <cstdint>

#include "engine/text_scanning.hpp"

namespace payroll {
namespace {

// Returns -1 for any character outside 0-9, a-f and A-F, which the caller rejects.
constexpr int hexDigitValue(char c) {
  if (detail::isDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::int32_t readInteger(std::string_view text) {
  using detail::throwConversion;
  std::size_t i = detail::skipSpaces(text, 0);
  if (i == text.size()) {
    throwConversion(text, "integer");
  }

  std::size_t hexFrom = text.npos;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hexFrom = i + 1;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hexFrom = i + 2;
  }
  if (hexFrom != text.npos) {
    // One to eight hex digits, read as the bit pattern of a 32-bit integer: $FFFFFFFF is -1.
    const std::size_t digits = text.size() - hexFrom;
    // Eight digits fill 32 bits, so a ninth digit is refused even when it is a leading zero; a
    // bare "$" is refused too.
    if (digits == 0 || digits > 8) {
      throwConversion(text, "integer");
    }
    std::uint32_t pattern = 0;
    for (std::size_t j = hexFrom; j < text.size(); ++j) {
      const int digit = hexDigitValue(text[j]);
      if (digit < 0) {
        throwConversion(text, "integer");
      }
      pattern = pattern * 16 + static_cast<std::uint32_t>(digit);
    }
    // The bits are reinterpreted as signed, so "$80000000" yields -2147483648.
    return static_cast<std::int32_t>(pattern);
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size() || detail::skipDigits(text, i) != text.size()) {
    throwConversion(text, "integer");
  }
  // The negative limit is one larger: "-2147483648" fits, but "2147483648" does not.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Checking after each digit keeps magnitude at most 2^31 before the next multiplication, so it
    // never overflows 64 bits.
    if (magnitude > limit) {
      throwConversion(text, "integer");
    }
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace payroll
