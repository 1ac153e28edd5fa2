#pragma once

// Exact conversions between decimal numbers and the extended format, without the C
// library or the locale: decimal to extended correctly rounded for any number of digits,
// and extended to its 18 significant decimal digits, rounded half to even.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/extended.hpp"
#include "engine/uint128.hpp"

namespace payroll {

// A decimal number as written: the value of the digits of integerDigits followed by
// fractionDigits, times ten to the power exponent - fractionDigits.size(). The digit views
// hold only the characters '0' to '9'.
struct DecimalNumber {
  bool negative = false;
  std::string_view integerDigits;
  std::string_view fractionDigits;
  std::int64_t exponent = 0;  // as written; callers clamp it far outside the range
};

// The extended value nearest to the number (ties to even); nothing when it lies beyond the
// largest extended value. Exact for any length: a big-number computation decides what the
// 64-bit arithmetic of the fast path cannot.
constexpr std::optional<Extended> toExtended(const DecimalNumber& number);

// The slow path of toExtended, for any number.
std::optional<Extended> toExtendedExact(const DecimalNumber& number);

// A finite extended value rounded to 18 significant decimal digits, ties to even:
// digits is in [10^17, 10^18) and the value is about digits * 10^(exponent - 17); zero has
// digits 0 and exponent 0.
struct Decimal18 {
  bool negative = false;
  std::uint64_t digits = 0;
  int exponent = 0;
};

Decimal18 toDecimal18(Extended value);
// The big-number path of toDecimal18, for any finite value; the fast path must agree.
Decimal18 toDecimal18Exact(Extended value);

namespace detail {

// 5^0 .. 5^27, every power of five below 2^63.
inline constexpr std::array<std::uint64_t, 28> powersOfFive = [] {
  std::array<std::uint64_t, 28> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 5;
  }
  return powers;
}();

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace detail

constexpr std::optional<Extended> toExtended(const DecimalNumber& number) {
  // Fast path: at most 19 significant digits (they fit 64 bits) and a power of ten of at
  // most 27 either way after dropping trailing zeros. Then w * 5^q fits 128 bits exactly,
  // and w / 5^q is a 128-by-64-bit division whose quotient has at least 65 bits and whose
  // remainder says whether anything follows: one exact rounding in both cases.
  std::uint64_t digits = 0;
  int significant = 0;
  std::int64_t pendingZeros = 0;
  bool tooLong = false;
  auto take = [&](std::string_view part) {
    for (const char c : part) {
      if (c == '0') {
        if (significant > 0) {
          ++pendingZeros;
        }
        continue;
      }
      if (significant + pendingZeros + 1 > 19) {
        tooLong = true;
        return;
      }
      for (; pendingZeros > 0; --pendingZeros) {
        digits *= 10;
        ++significant;
      }
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++significant;
    }
  };
  take(number.integerDigits);
  take(number.fractionDigits);
  if (tooLong) {
    return toExtendedExact(number);
  }
  if (digits == 0) {
    return Extended::zero(number.negative);
  }
  const std::int64_t power =
      number.exponent - static_cast<std::int64_t>(number.fractionDigits.size()) + pendingZeros;
  if (power >= 0 && power <= 27) {
    const UInt128 product =
        multiply64(digits, detail::powersOfFive[static_cast<std::size_t>(power)]);
    return Extended::round(number.negative, product, static_cast<int>(power), false);
  }
  if (power < 0 && power >= -27) {
    const std::uint64_t divisor = detail::powersOfFive[static_cast<std::size_t>(-power)];
    const int shift = std::countl_zero(digits);
    const UInt128Division quotient = divide(UInt128::fromHalves(digits << shift, 0), divisor);
    return Extended::round(number.negative, quotient.quotient, static_cast<int>(power) - shift - 64,
                           quotient.remainder != 0);
  }
  return toExtendedExact(number);
}

inline namespace literals {

// 0.15_x: the extended value nearest to the decimal literal, as the L suffix gives on x86.
// Constant when the literal takes the fast path (short literals such as rates and bases).
constexpr Extended operator""_x(const char* text) {
  DecimalNumber number;
  std::size_t i = 0;
  std::size_t start = i;
  while (detail::isDigit(text[i])) {
    ++i;
  }
  number.integerDigits = std::string_view(text + start, i - start);
  if (text[i] == '.') {
    start = ++i;
    while (detail::isDigit(text[i])) {
      ++i;
    }
    number.fractionDigits = std::string_view(text + start, i - start);
  }
  if (text[i] == 'e' || text[i] == 'E') {
    ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
      negative = text[i] == '-';
      ++i;
    }
    for (; detail::isDigit(text[i]); ++i) {
      number.exponent = number.exponent * 10 + (text[i] - '0');
    }
    if (negative) {
      number.exponent = -number.exponent;
    }
  }
  return *toExtended(number);
}

}  // namespace literals

}  // namespace payroll
