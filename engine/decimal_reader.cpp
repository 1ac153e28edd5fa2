// The two floating-point readers: the strict amount check and the ordinary number reading.
// Both scan the same shape of text and convert it with the engine's own correctly rounded
// decimal conversion, which never looks at the process locale: a Qt application switches
// the C locale to the user's region at start, and strtold would then read a decimal comma
// for a German user. The full stop is the decimal symbol, always.

#include "engine/decimal_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/decimal_conversion.hpp"
#include "engine/text_scanning.hpp"

namespace payroll {
namespace {

using detail::skipDigits;
using detail::skipSpaces;

// The parts of a decimal number text as both floating-point readers see them: leading
// spaces, a sign, integer digits, a full stop, fraction digits, and an exponent letter
// with its sign and digits. Each reader decides which combinations it accepts.
struct DecimalParts {
  DecimalNumber number;
  bool point = false;
  bool exponentLetter = false;
  std::string_view exponentDigits;
  std::size_t end = 0;  // just past the last character that belongs to the number
};

// The exponent as written, clamped far beyond any exponent that still matters.
std::int64_t writtenExponent(std::string_view digits, bool negative) {
  constexpr std::int64_t limit = 1'000'000'000;
  std::int64_t exponent = 0;
  for (char c : digits) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > limit) {
      exponent = limit;
    }
  }
  return negative ? -exponent : exponent;
}

DecimalParts scanDecimal(std::string_view text) {
  DecimalParts parts;
  std::size_t i = skipSpaces(text, 0);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    parts.number.negative = text[i] == '-';
    ++i;
  }
  std::size_t digitsEnd = skipDigits(text, i);
  parts.number.integerDigits = text.substr(i, digitsEnd - i);
  i = digitsEnd;
  if (i < text.size() && text[i] == '.') {
    parts.point = true;
    digitsEnd = skipDigits(text, ++i);
    parts.number.fractionDigits = text.substr(i, digitsEnd - i);
    i = digitsEnd;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    parts.exponentLetter = true;
    ++i;
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    digitsEnd = skipDigits(text, i);
    parts.exponentDigits = text.substr(i, digitsEnd - i);
    parts.number.exponent = writtenExponent(parts.exponentDigits, exponentNegative);
    i = digitsEnd;
  }
  parts.end = i;
  return parts;
}

}  // namespace

std::optional<Extended> strictAmount(std::string_view text) {
  const DecimalParts parts = scanDecimal(text);
  const bool hasBody = !parts.number.integerDigits.empty() || parts.point || parts.exponentLetter;
  if (!hasBody || parts.end != text.size() ||
      (parts.exponentLetter && parts.exponentDigits.empty())) {
    return std::nullopt;
  }
  // No digits at all ("e5", ".") is zero.
  return toExtended(parts.number);
}

Extended readFloat(std::string_view text) {
  const DecimalParts parts = scanDecimal(text);
  if ((parts.number.integerDigits.empty() && !parts.point) ||
      skipSpaces(text, parts.end) != text.size()) {
    detail::throwConversion(text, "floating point");
  }
  const std::optional<Extended> value = toExtended(parts.number);
  if (!value) {
    detail::throwConversion(text, "floating point");
  }
  return *value;
}

}  // namespace payroll
