// The engine's extended type against the x87 hardware on arbitrary operands and texts.
//
// The first 20 bytes make two operands (80-bit patterns; the integer bit is set or cleared
// as the format requires, so only canonical encodings are tested), which go through every
// operation, comparison and conversion and must give the bits long double gives. The
// rest of the input is a decimal text (digits, a full stop, digits, an exponent; other
// characters end it), whose value must be the one strtold gives, by both the fast and the
// exact path; and the 18 significant digits of each operand must be those of "%.17Le".

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/decimal_conversion.hpp"
#include "engine/extended.hpp"
#include "hardware_extended.hpp"
#include "reference.hpp"

using namespace payroll;
using namespace payroll::fuzz;

namespace {

// Builds an operand from 10 bytes: 8 for the significand and 2 for the sign and exponent, in host
// byte order. The integer bit is forced to match the exponent, so only canonical encodings reach
// the engine, including the canonical infinities and NaNs at exponent 0x7FFF.
Extended operand(const std::uint8_t* bytes) {
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signExponent, bytes + 8, 2);
  // A biased exponent of zero means zero or a subnormal, so the bit is cleared. For example,
  // 0x8000 gives a negative zero or a negative subnormal.
  if ((signExponent & 0x7FFF) == 0) {
    significand &= ~Extended::IntegerBit;
  } else {
    significand |= Extended::IntegerBit;
  }
  return Extended::fromBits(signExponent, significand);
}

// Prints the raw bits as sign and exponent, a colon, then the significand, so 1.0 shows as
// "3fff:8000000000000000".
std::string describe(Extended value) {
  char text[64];
  std::snprintf(text, sizeof text, "%04x:%016llx", static_cast<unsigned>(value.signExponent()),
                static_cast<unsigned long long>(value.significand()));
  return text;
}

// Compares bit patterns, not values, so +0 against -0 or two NaNs with different payloads count as
// a mismatch. The message carries both operands and both results.
void same(Extended expected, Extended actual, const char* what, Extended a, Extended b) {
  check(expected.signExponent() == actual.signExponent() &&
            expected.significand() == actual.significand(),
        what,
        describe(a) + " " + describe(b) + " hardware " + describe(expected) + " engine " +
            describe(actual));
}

// Each engine result must equal the x87 result converted back through engineValue. The caller runs
// this with (a, b) and (b, a), so subtraction, division and the ordered comparisons are checked
// both ways.
void operations(Extended a, Extended b) {
  const long double x = hardware(a);
  const long double y = hardware(b);
  same(engineValue(x + y), a + b, "a + b as the x87 gives it", a, b);
  same(engineValue(x - y), a - b, "a - b as the x87 gives it", a, b);
  same(engineValue(x * y), a * b, "a * b as the x87 gives it", a, b);
  same(engineValue(x / y), a / b, "a / b as the x87 gives it", a, b);
  same(engineValue(-x), -a, "-a as the x87 gives it", a, b);
  // Comparing the booleans also covers unordered NaN operands, where only != is true on both
  // sides.
  check((x < y) == (a < b) && (x <= y) == (a <= b) && (x == y) == (a == b) && (x > y) == (a > b) &&
            (x >= y) == (a >= b) && (x != y) == (a != b),
        "comparisons as the x87 gives them", describe(a) + " " + describe(b));
  const double narrowed = static_cast<double>(a);
  const double expected = static_cast<double>(x);
  // A NaN result is matched only by being a NaN, since its payload is not compared. Any other
  // result is compared byte for byte, so the sign of zero counts.
  check(std::isnan(expected) ? std::isnan(narrowed)
                             : std::memcmp(&narrowed, &expected, sizeof narrowed) == 0,
        "narrowing to a double", describe(a));
  // Widening is checked only for a non-NaN double, taking that double back to long double and to
  // Extended.
  if (!std::isnan(expected)) {
    same(engineValue(static_cast<long double>(expected)), Extended(expected), "widening a double",
         a, b);
  }
}

// Infinities and NaNs have no digits and are skipped. The fast and exact paths must agree on
// digits, exponent and sign, and their text must equal printf's.
void digits18(Extended value) {
  if (!value.isFinite()) return;
  const Decimal18 fast = toDecimal18(value);
  const Decimal18 exact = toDecimal18Exact(value);
  check(fast.digits == exact.digits && fast.exponent == exact.exponent &&
            fast.negative == exact.negative,
        "the fast 18 digits are the exact ones", describe(value));
  char printed[64];
  std::snprintf(printed, sizeof printed, "%.17Le", hardware(value));
  const std::string digits = std::to_string(fast.digits);
  char mine[64];
  // Rebuilds the "%.17Le" shape: digits 123456789012345678 with exponent 3 give
  // "1.23456789012345678e+03". Zero prints "0" followed by seventeen zeros.
  std::snprintf(mine, sizeof mine, "%s%c.%se%+03d", fast.negative ? "-" : "", digits[0],
                fast.digits == 0 ? "00000000000000000" : digits.c_str() + 1, fast.exponent);
  check(std::strcmp(mine, printed) == 0, "the 18 digits are those of %.17Le",
        describe(value) + " " + printed + " " + mine);
}

// Reads digits, an optional point with digits, and an optional signed exponent. Any other
// character ends the text, so "12.5e-3x" gives integer "12", fraction "5" and exponent -3.
void decimalText(const char* data, std::size_t size) {
  std::size_t i = 0;
  const std::size_t integerFrom = i;
  while (i < size && isDecimalDigit(data[i])) ++i;
  const std::string integer(data + integerFrom, i - integerFrom);
  std::string fraction;
  if (i < size && data[i] == '.') {
    const std::size_t from = ++i;
    while (i < size && isDecimalDigit(data[i])) ++i;
    fraction.assign(data + from, i - from);
  }
  std::int64_t exponent = 0;
  if (i < size && (data[i] == 'e' || data[i] == 'E')) {
    ++i;
    const bool negative = i < size && data[i] == '-';
    if (i < size && (data[i] == '-' || data[i] == '+')) ++i;
    // At most six exponent digits are taken, which keeps the exponent far from overflowing int64.
    for (int count = 0; i < size && isDecimalDigit(data[i]) && count < 6; ++i, ++count) {
      exponent = exponent * 10 + (data[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // A text with no digit before the exponent, such as ".e5", has no value to compare.
  if (integer.empty() && fraction.empty()) return;
  // strtold gets "0" for an empty integer part, so ".5" becomes "0.5e0". The engine gets the empty
  // part as it stands.
  const std::string text =
      (integer.empty() ? "0" : integer) + "." + fraction + "e" + std::to_string(exponent);
  const long double expected = std::strtold(text.c_str(), nullptr);
  const DecimalNumber number{false, integer, fraction, exponent};
  const std::optional<Extended> fast = toExtended(number);
  const std::optional<Extended> exact = toExtendedExact(number);
  // strtold overflows to infinity there, and both engine paths must give nothing.
  if (std::isinf(expected)) {
    check(!fast && !exact, "a decimal beyond the range gives nothing", text);
    return;
  }
  check(fast && exact, "a decimal within the range gives a value", text);
  const Extended reference = engineValue(expected);
  check(fast->signExponent() == reference.signExponent() &&
            fast->significand() == reference.significand(),
        "the decimal reads as strtold reads it", text);
  check(exact->signExponent() == reference.signExponent() &&
            exact->significand() == reference.significand(),
        "the exact path reads as strtold reads it", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two 10-byte operands need 20 bytes. Whatever follows, even nothing, is the decimal text.
  if (size < 20) return 0;
  const Extended a = operand(data);
  const Extended b = operand(data + 10);
  operations(a, b);
  operations(b, a);
  digits18(a);
  digits18(b);
  decimalText(reinterpret_cast<const char*>(data + 20), size - 20);
  return 0;
}
