#include "engine/decimal_conversion.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <string>

#include "engine/big_unsigned.hpp"

namespace payroll {
namespace {

using detail::BigUnsigned;

// Every midpoint between two neighbouring extended values, subnormals included, is a
// multiple of 2^-16446 and so of 10^-16446. Digits below that position can only tell
// whether the number lies above a midpoint it would otherwise equal: they count as one
// sticky "something follows", and the number is cut there.
constexpr std::int64_t finestPosition = -Extended::LsbOffset;  // -16446

// Beyond these powers of ten of the first digit, nothing needs computing: 10^4933 lies
// above the largest value (1.19e4932) and 10^-4952 below half the smallest (1.82e-4951).
constexpr std::int64_t overflowPosition = 4933;
constexpr std::int64_t underflowPosition = -4952;

// How a discarded remainder compares with half a unit of the last kept digit or bit.
enum class Remainder { Zero, BelowHalf, Half, AboveHalf };

Remainder foldDigit(unsigned digit, Remainder below) {
  if (digit == 0) {
    return below == Remainder::Zero ? Remainder::Zero : Remainder::BelowHalf;
  }
  if (digit < 5) {
    return Remainder::BelowHalf;
  }
  if (digit == 5) {
    return below == Remainder::Zero ? Remainder::Half : Remainder::AboveHalf;
  }
  return Remainder::AboveHalf;
}

// Rounds digits (at least 18 of them) with the remainder below to 18 digits, ties to even.
Decimal18 finish(bool negative, UInt128 digits, int exponent, Remainder remainder) {
  constexpr std::uint64_t top = 1'000'000'000'000'000'000;  // 10^18
  while (digits >= top) {
    const UInt128Division tenth = divide(digits, 10);
    remainder = foldDigit(static_cast<unsigned>(tenth.remainder), remainder);
    digits = tenth.quotient;
  }
  auto kept = static_cast<std::uint64_t>(digits);
  if (remainder == Remainder::AboveHalf || (remainder == Remainder::Half && (kept & 1) != 0)) {
    ++kept;
    if (kept == top) {
      kept = top / 10;
      ++exponent;
    }
  }
  return {negative, kept, exponent};
}

// 10^0 .. 10^38, every power of ten below 2^128.
constexpr std::array<UInt128, 39> powersOfTen = [] {
  std::array<UInt128, 39> powers{};
  UInt128 power = 1;
  for (UInt128& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

int decimalDigitCount(UInt128 value) {
  int count = 0;
  while (count < 39 && value >= powersOfTen[static_cast<std::size_t>(count)]) {
    ++count;
  }
  return count;
}

}  // namespace

std::optional<Extended> toExtendedExact(const DecimalNumber& number) {
  std::string digits;
  digits.reserve(number.integerDigits.size() + number.fractionDigits.size());
  digits.append(number.integerDigits).append(number.fractionDigits);
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    return Extended::zero(number.negative);
  }
  // The power of ten of the first significant digit.
  const std::int64_t position = number.exponent +
                                static_cast<std::int64_t>(number.integerDigits.size()) - 1 -
                                static_cast<std::int64_t>(first);
  if (position >= overflowPosition) {
    return std::nullopt;
  }
  if (position < underflowPosition) {
    return Extended::zero(number.negative);
  }
  digits.erase(0, first);
  bool sticky = false;
  const std::int64_t keep = position - finestPosition + 1;
  if (static_cast<std::int64_t>(digits.size()) > keep) {
    const auto cut = static_cast<std::size_t>(keep);
    sticky = digits.find_first_not_of('0', cut) != std::string::npos;
    digits.resize(cut);
  }
  const std::size_t last = digits.find_last_not_of('0');
  digits.resize(last + 1);
  // The number is now digits * 10^power, plus a little more when sticky.
  const std::int64_t power = position - static_cast<std::int64_t>(digits.size()) + 1;

  BigUnsigned value;
  std::uint32_t chunk = 0;
  std::uint32_t chunkScale = 1;
  for (const char c : digits) {
    chunk = chunk * 10 + static_cast<std::uint32_t>(c - '0');
    chunkScale *= 10;
    if (chunkScale == 1'000'000'000) {
      value.multiplyAdd(chunkScale, chunk);
      chunk = 0;
      chunkScale = 1;
    }
  }
  value.multiplyAdd(chunkScale, chunk);

  if (power >= 0) {
    // An integer: its top 128 bits and whether anything below them is set.
    value.multiplyByPowerOfTen(power);
    const std::size_t length = value.bitLength();
    const std::size_t from = length > 128 ? length - 128 : 0;
    bool lower = false;
    const UInt128 top = value.bitsFrom(from, lower);
    const Extended result =
        Extended::round(number.negative, top, static_cast<int>(from), lower || sticky);
    if (result.isInfinity()) {
      return std::nullopt;
    }
    return result;
  }

  // digits / 10^k = digits / 5^k * 2^-k. Scale the dividend or the divisor by a power of
  // two so that the quotient has 66 or 67 bits: enough for one exact rounding with the
  // remainder as the sticky part.
  BigUnsigned divisor(1);
  divisor.multiplyByPowerOfFive(-power);
  const auto dividendBits = static_cast<std::int64_t>(value.bitLength());
  const auto divisorBits = static_cast<std::int64_t>(divisor.bitLength());
  const std::int64_t scale = 66 - (dividendBits - divisorBits);
  if (scale >= 0) {
    value.shiftLeft(static_cast<std::size_t>(scale));
  } else {
    divisor.shiftLeft(static_cast<std::size_t>(-scale));
  }
  const UInt128 quotient = value.divideSmallQuotient(divisor, 68);
  const Extended result = Extended::round(
      number.negative, quotient, static_cast<int>(power - scale), !value.isZero() || sticky);
  if (result.isInfinity()) {
    return std::nullopt;
  }
  return result;
}

Decimal18 toDecimal18(Extended value) {
  const std::uint64_t significand = value.significand();
  if (significand == 0) {
    return {value.negative(), 0, 0};
  }
  const int lsb = value.lsb();
  const int length = 64 - std::countl_zero(significand);
  // Fast path: the value as an integer part and a binary fraction of at most 124 bits,
  // both in 128-bit integers; the fraction gives one decimal digit per multiplication by
  // ten, exactly, and what is left of it decides the rounding.
  if (lsb < -124 || lsb + length > 128) {
    return toDecimal18Exact(value);
  }
  const int fractionBits = lsb < 0 ? -lsb : 0;
  const UInt128 mask = (UInt128{1} << fractionBits) - 1;
  const UInt128 integer =
      lsb < 0 ? UInt128{significand} >> fractionBits : UInt128{significand} << lsb;
  UInt128 fraction = lsb < 0 ? UInt128{significand} & mask : 0;

  UInt128 digits = integer;
  int count = decimalDigitCount(integer);
  int exponent = count - 1;
  if (count > 0 && count < 18) {
    // The common case, amounts of 1 and more: the missing digits in one multiplication
    // (the fraction has at most 64 bits, so times 10^17 it still fits 128 bits).
    const UInt128 scaled = fraction * powersOfTen[static_cast<std::size_t>(18 - count)];
    digits = integer * powersOfTen[static_cast<std::size_t>(18 - count)] + (scaled >> fractionBits);
    fraction = scaled & mask;
    count = 18;
  }
  while (count < 18) {
    fraction *= 10;
    const UInt128 digit = fraction >> fractionBits;
    fraction &= mask;
    if (digits == 0 && digit == 0) {
      --exponent;
      continue;
    }
    digits = digits * 10 + digit;
    ++count;
  }
  Remainder remainder = Remainder::Zero;
  if (fraction != 0) {
    const UInt128 half = UInt128{1} << (fractionBits - 1);
    remainder = fraction < half    ? Remainder::BelowHalf
                : fraction == half ? Remainder::Half
                                   : Remainder::AboveHalf;
  }
  return finish(value.negative(), digits, exponent, remainder);
}

Decimal18 toDecimal18Exact(Extended value) {
  const std::uint64_t significand = value.significand();
  if (significand == 0) {
    return {value.negative(), 0, 0};
  }
  // The value is m * 2^lsb. With E a lower bound of its power of ten (exact or one or two
  // below), N = floor(value * 10^P) with P = 17 - E has 18 to 20 digits, and the rest of
  // value * 10^P decides the rounding. Only a power of five is big: 10^P = 5^P * 2^P.
  const int lsb = value.lsb();
  const auto length = static_cast<std::int64_t>(64 - std::countl_zero(significand));
  // floor(x * log10(2)) less one, with log10(2) rounded down: never above the power of ten.
  const std::int64_t exponent = ((lsb + length - 1) * std::int64_t{1'292'913'986} >> 32) - 1;
  const std::int64_t power = 17 - exponent;
  UInt128 digits = 0;
  Remainder remainder = Remainder::Zero;
  BigUnsigned scaled(significand);
  if (power >= 0) {
    // value * 10^P = m * 5^P / 2^s with s = -lsb - P.
    scaled.multiplyByPowerOfFive(power);
    const std::int64_t shift = -lsb - power;
    if (shift <= 0) {
      scaled.shiftLeft(static_cast<std::size_t>(-shift));
      bool lower = false;
      digits = scaled.bitsFrom(0, lower);
    } else {
      bool rest = false;
      const UInt128 withHalf = scaled.bitsFrom(static_cast<std::size_t>(shift - 1), rest);
      digits = withHalf >> 1;
      const bool half = (withHalf & 1) != 0;
      remainder = !half ? (rest ? Remainder::BelowHalf : Remainder::Zero)
                        : (rest ? Remainder::AboveHalf : Remainder::Half);
    }
  } else {
    // value * 10^P = m * 2^(lsb + P) / 5^-P.
    BigUnsigned divisor(1);
    divisor.multiplyByPowerOfFive(-power);
    const std::int64_t shift = lsb + power;
    if (shift >= 0) {
      scaled.shiftLeft(static_cast<std::size_t>(shift));
    } else {
      divisor.shiftLeft(static_cast<std::size_t>(-shift));
    }
    digits = scaled.divideSmallQuotient(divisor, 68);
    if (!scaled.isZero()) {
      scaled.shiftLeft(1);
      const int half = scaled.compare(divisor);
      remainder = half < 0    ? Remainder::BelowHalf
                  : half == 0 ? Remainder::Half
                              : Remainder::AboveHalf;
    }
  }
  const int firstDigitPower = decimalDigitCount(digits) - 1 - static_cast<int>(power);
  return finish(value.negative(), digits, firstDigitPower, remainder);
}

}  // namespace payroll
