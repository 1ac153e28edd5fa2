#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <type_traits>
#include <utility>

#include "engine/uint128.hpp"

namespace payroll {

// The 80-bit extended binary format of the x87, computed in integers so that every
// processor gives the same bits: a sign, a 15-bit exponent biased by 16383 and a 64-bit
// significand with an explicit integer bit. Exponent 0 holds zero and the subnormals,
// exponent 0x7FFF the infinities (significand 2^63) and the NaNs. Every operation rounds
// its exact result once, to nearest with ties to even, to 64 significant bits, as the x87
// does in its default (64-bit) precision control; results below the normal range become
// subnormals, results beyond the largest value become infinities. NaNs follow the x87
// rules: an invalid operation gives the "indefinite" NaN (negative, significand
// 0xC000000000000000), a NaN operand comes back quiet, and of two NaNs the one with the
// larger significand wins.
//
// Widening a double is exact; narrowing to a double rounds to nearest even. Integers up
// to 64 bits convert exactly. Only the canonical encodings arise (the integer bit set for
// exponents above 0, clear for exponent 0); values made with fromBits must be canonical
// too: the x87's unnormals and pseudo-denormals are not modelled.
class Extended {
 public:
  static constexpr int Bias = 16383;
  static constexpr std::uint16_t MaxExponent = 0x7FFF;
  static constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t QuietBit = std::uint64_t{1} << 62;
  // The power of two of the last significand bit: of a normal number with exponent field E
  // it is E - LsbOffset; of a subnormal, LowestLsb (that of the smallest subnormal).
  static constexpr int LsbOffset = Bias + 63;
  static constexpr int LowestLsb = 1 - LsbOffset;

  constexpr Extended() = default;

  template <std::integral T>
  constexpr Extended(T value) {  // NOLINT: integers convert exactly, like the built-in types
    if constexpr (std::is_signed_v<T>) {
      const bool negative = value < 0;
      const auto magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
      *this = fromInteger(negative, magnitude);
    } else {
      *this = fromInteger(false, static_cast<std::uint64_t>(value));
    }
  }

  constexpr Extended(double value) {  // NOLINT: widening is exact, like the built-in types
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) {
      // Infinity, or a NaN with its payload, made quiet as the x87 load does.
      *this = raw(negative, MaxExponent,
                  IntegerBit | (fraction << 11) | (fraction != 0 ? QuietBit : 0));
    } else if (exponent == 0) {
      if (fraction == 0) {
        *this = zero(negative);
      } else {
        const int shift = std::countl_zero(fraction);
        *this =
            raw(negative, static_cast<std::uint16_t>(LsbOffset - 1074 - shift), fraction << shift);
      }
    } else {
      *this = raw(negative, static_cast<std::uint16_t>(exponent + Bias - 1023),
                  IntegerBit | (fraction << 11));
    }
  }

  // The value with exactly these bits: the sign and exponent word and the significand.
  static constexpr Extended fromBits(std::uint16_t signExponent, std::uint64_t significand) {
    Extended value;
    value.signExponent_ = signExponent;
    value.significand_ = significand;
    return value;
  }
  constexpr std::uint16_t signExponent() const { return signExponent_; }
  constexpr std::uint64_t significand() const { return significand_; }

  constexpr bool negative() const { return (signExponent_ >> 15) != 0; }
  constexpr std::uint16_t exponent() const {
    return static_cast<std::uint16_t>(signExponent_ & MaxExponent);
  }
  constexpr bool isNan() const { return exponent() == MaxExponent && (significand_ << 1) != 0; }
  constexpr bool isInfinity() const {
    return exponent() == MaxExponent && (significand_ << 1) == 0;
  }
  constexpr bool isFinite() const { return exponent() != MaxExponent; }
  constexpr bool isZero() const { return exponent() == 0 && significand_ == 0; }
  // The power of two of the significand's last bit, for finite values.
  constexpr int lsb() const { return exponent() == 0 ? LowestLsb : exponent() - LsbOffset; }

  // Rounds to the nearest double, ties to even; beyond the double range an infinity.
  explicit constexpr operator double() const {
    const std::uint64_t sign = negative() ? std::uint64_t{1} << 63 : 0;
    if (exponent() == MaxExponent) {
      const std::uint64_t payload =
          isNan()
              ? (std::uint64_t{1} << 51) | ((significand_ >> 11) & ((std::uint64_t{1} << 52) - 1))
              : 0;
      return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52) | payload);
    }
    if (significand_ == 0) {
      return std::bit_cast<double>(sign);
    }
    const Rounded r = roundSignificand(significand_, lsb(), false, 53, -1074);
    if (r.significand == 0) {
      return std::bit_cast<double>(sign);
    }
    if ((r.significand >> 52) == 0) {
      return std::bit_cast<double>(sign | r.significand);  // subnormal
    }
    const int biased = r.lsb + 1075;
    if (biased >= 0x7FF) {
      return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
    }
    return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(biased) << 52) |
                                 (r.significand & ((std::uint64_t{1} << 52) - 1)));
  }

  static constexpr Extended zero(bool negative) { return raw(negative, 0, 0); }
  static constexpr Extended infinity(bool negative) {
    return raw(negative, MaxExponent, IntegerBit);
  }
  // The NaN an invalid operation gives.
  static constexpr Extended indefinite() { return raw(true, MaxExponent, IntegerBit | QuietBit); }

  // The value (significand + a fraction) * 2^lsb, rounded to nearest even; `sticky` says
  // the fraction is not zero, and then significand must have at least 65 bits, so that the
  // bit that decides the rounding is one of its own.
  static constexpr Extended round(bool negative, UInt128 significand, int lsb, bool sticky) {
    if (significand == 0) {
      return zero(negative);
    }
    // The common case first: more than 64 bits and a normal result well inside the range.
    const int length = 128 - countlZero128(significand);
    const int drop = length - 64;
    const int biasedFast = lsb + drop + LsbOffset;
    if (drop > 0 && biasedFast > 1 && biasedFast < MaxExponent - 1) {
      auto kept = static_cast<std::uint64_t>(significand >> drop);
      const UInt128 below = significand << (128 - drop);
      const bool half = (below >> 127) != 0;
      const bool rest = sticky || (below << 1) != 0;
      if (half && (rest || (kept & 1) != 0)) {
        ++kept;
        if (kept == 0) {  // carried into a 65th bit
          return raw(negative, static_cast<std::uint16_t>(biasedFast + 1), IntegerBit);
        }
      }
      return raw(negative, static_cast<std::uint16_t>(biasedFast), kept);
    }
    const Rounded r = roundSignificand(significand, lsb, sticky, 64, LowestLsb);
    if (r.significand == 0) {
      return zero(negative);
    }
    if ((r.significand & IntegerBit) == 0) {
      return raw(negative, 0, r.significand);  // subnormal
    }
    const int biased = r.lsb + LsbOffset;
    if (biased >= MaxExponent) {
      return infinity(negative);
    }
    return raw(negative, static_cast<std::uint16_t>(biased), r.significand);
  }

  constexpr Extended operator-() const {
    return fromBits(static_cast<std::uint16_t>(signExponent_ ^ 0x8000), significand_);
  }
  constexpr Extended operator+() const { return *this; }

  friend constexpr Extended operator+(Extended a, Extended b) { return add(a, b, false); }
  friend constexpr Extended operator-(Extended a, Extended b) { return add(a, b, true); }

  friend constexpr Extended operator*(Extended a, Extended b) {
    if (a.isNan() || b.isNan()) {
      return propagateNan(a, b);
    }
    const bool negative = a.negative() != b.negative();
    if (a.isInfinity() || b.isInfinity()) {
      return a.isZero() || b.isZero() ? indefinite() : infinity(negative);
    }
    if (a.isZero() || b.isZero()) {
      return zero(negative);
    }
    return round(negative, multiply64(a.significand_, b.significand_), a.lsb() + b.lsb(), false);
  }

  friend constexpr Extended operator/(Extended a, Extended b) {
    if (a.isNan() || b.isNan()) {
      return propagateNan(a, b);
    }
    const bool negative = a.negative() != b.negative();
    if (a.isInfinity()) {
      return b.isInfinity() ? indefinite() : infinity(negative);
    }
    if (b.isInfinity()) {
      return zero(negative);
    }
    if (b.isZero()) {
      return a.isZero() ? indefinite() : infinity(negative);
    }
    if (a.isZero()) {
      return zero(negative);
    }
    // Both significands normalised to 64 bits: the quotient of the first shifted by 64 has
    // 64 or 65 bits; two more long-division steps give the bits that decide the rounding,
    // and the remainder says whether anything follows.
    const int shiftA = std::countl_zero(a.significand_);
    const int shiftB = std::countl_zero(b.significand_);
    const std::uint64_t divisor = b.significand_ << shiftB;
    const UInt128Division division =
        divide(UInt128::fromHalves(a.significand_ << shiftA, 0), divisor);
    UInt128 quotient = division.quotient;
    UInt128 remainder = division.remainder;
    for (int i = 0; i < 2; ++i) {
      quotient <<= 1;
      remainder <<= 1;
      if (remainder >= divisor) {
        remainder -= divisor;
        quotient |= 1;
      }
    }
    return round(negative, quotient, (a.lsb() - shiftA) - (b.lsb() - shiftB) - 66, remainder != 0);
  }

  Extended& operator+=(Extended other) { return *this = *this + other; }
  Extended& operator-=(Extended other) { return *this = *this - other; }
  Extended& operator*=(Extended other) { return *this = *this * other; }
  Extended& operator/=(Extended other) { return *this = *this / other; }

  // IEEE comparisons: a NaN is unordered and unequal to everything, -0 equals +0.
  friend constexpr bool operator==(Extended a, Extended b) {
    if (a.isNan() || b.isNan()) {
      return false;
    }
    if (a.isZero() && b.isZero()) {
      return true;
    }
    return a.signExponent_ == b.signExponent_ && a.significand_ == b.significand_;
  }
  friend constexpr std::partial_ordering operator<=>(Extended a, Extended b) {
    if (a.isNan() || b.isNan()) {
      return std::partial_ordering::unordered;
    }
    if (a.isZero() && b.isZero()) {
      return std::partial_ordering::equivalent;
    }
    if (a.negative() != b.negative()) {
      return a.negative() ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    const std::strong_ordering magnitude = compareMagnitude(a, b);
    if (magnitude == 0) {
      return std::partial_ordering::equivalent;
    }
    return (magnitude < 0) != a.negative() ? std::partial_ordering::less
                                           : std::partial_ordering::greater;
  }

  friend constexpr bool signbit(Extended value) { return value.negative(); }
  friend constexpr bool isnan(Extended value) { return value.isNan(); }
  friend constexpr bool isinf(Extended value) { return value.isInfinity(); }
  friend constexpr Extended fabs(Extended value) {
    return fromBits(static_cast<std::uint16_t>(value.signExponent_ & MaxExponent),
                    value.significand_);
  }

  // Writes the value's 18 significant digits and its bits, for test reports; defined in
  // extended_printer.cpp, over the decimal conversions.
  friend std::ostream& operator<<(std::ostream& out, const Extended& value);

 private:
  struct Rounded {
    std::uint64_t significand;
    int lsb;
  };

  // Rounds significand * 2^lsb (plus a fraction below it when sticky) to `precision` bits,
  // never below `lowestLsb` (the subnormals), to nearest with ties to even. A carry that
  // adds a bit is folded back, so the result always fits `precision` bits.
  static constexpr Rounded roundSignificand(UInt128 significand, int lsb, bool sticky,
                                            int precision, int lowestLsb) {
    const int length = 128 - countlZero128(significand);
    int newLsb = lsb + length - precision;
    if (newLsb < lowestLsb) {
      newLsb = lowestLsb;
    }
    const int drop = newLsb - lsb;
    if (drop <= 0) {
      return {static_cast<std::uint64_t>(significand << -drop), newLsb};
    }
    UInt128 kept = 0;
    bool half = false;
    bool rest = sticky;
    if (drop > 128) {
      rest = true;
    } else {
      kept = drop == 128 ? 0 : significand >> drop;
      half = ((significand >> (drop - 1)) & 1) != 0;
      rest = rest || (significand & ((UInt128{1} << (drop - 1)) - 1)) != 0;
    }
    if (half && (rest || (kept & 1) != 0)) {
      ++kept;
    }
    if ((kept >> precision) != 0) {
      kept >>= 1;
      ++newLsb;
    }
    return {static_cast<std::uint64_t>(kept), newLsb};
  }

  static constexpr Extended raw(bool negative, std::uint16_t exponent, std::uint64_t significand) {
    return fromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | exponent), significand);
  }

  static constexpr Extended fromInteger(bool negative, std::uint64_t magnitude) {
    if (magnitude == 0) {
      return zero(negative);
    }
    const int shift = std::countl_zero(magnitude);
    return raw(negative, static_cast<std::uint16_t>(Bias + 63 - shift), magnitude << shift);
  }

  static constexpr std::strong_ordering compareMagnitude(Extended a, Extended b) {
    if (a.exponent() != b.exponent()) {
      return a.exponent() <=> b.exponent();
    }
    return a.significand_ <=> b.significand_;
  }

  constexpr Extended quiet() const { return fromBits(signExponent_, significand_ | QuietBit); }

  static constexpr Extended propagateNan(Extended a, Extended b) {
    if (!a.isNan()) {
      return b.quiet();
    }
    if (!b.isNan()) {
      return a.quiet();
    }
    const bool aQuiet = (a.significand_ & QuietBit) != 0;
    const bool bQuiet = (b.significand_ & QuietBit) != 0;
    if (aQuiet != bQuiet) {
      return aQuiet ? a : b;
    }
    if (a.significand_ != b.significand_) {
      return (a.significand_ > b.significand_ ? a : b).quiet();
    }
    return (a.negative() ? b : a).quiet();
  }

  static constexpr Extended add(Extended a, Extended b, bool subtract) {
    if (a.isNan() || b.isNan()) {
      return propagateNan(a, b);
    }
    bool signA = a.negative();
    bool signB = b.negative() != subtract;
    if (a.isInfinity()) {
      return b.isInfinity() && signA != signB ? indefinite() : a;
    }
    if (b.isInfinity()) {
      return infinity(signB);
    }
    if (b.isZero()) {
      return a.isZero() ? zero(signA && signB) : a;
    }
    if (a.isZero()) {
      return raw(signB, b.exponent(), b.significand_);
    }
    // The larger magnitude first, both with 62 spare bits below; what the alignment shifts
    // out of the smaller one is kept as one sticky bit, far below the rounding position.
    UInt128 large = UInt128{a.significand_} << 62;
    UInt128 small = UInt128{b.significand_} << 62;
    int lsbLarge = a.lsb();
    int lsbSmall = b.lsb();
    if (compareMagnitude(a, b) < 0) {
      std::swap(large, small);
      std::swap(lsbLarge, lsbSmall);
      std::swap(signA, signB);
    }
    const int shift = lsbLarge - lsbSmall;
    if (shift >= 127) {
      small = 1;
    } else if (shift > 0) {
      const bool lost = (small & ((UInt128{1} << shift) - 1)) != 0;
      small = (small >> shift) | (lost ? 1 : 0);
    }
    const UInt128 sum = signA == signB ? large + small : large - small;
    if (sum == 0) {
      return zero(false);  // x - x is +0 when rounding to nearest
    }
    return round(signA, sum, lsbLarge - 62, false);
  }

  std::uint16_t signExponent_ = 0;
  std::uint64_t significand_ = 0;
};

}  // namespace payroll

template <>
class std::numeric_limits<payroll::Extended> {
 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr bool has_signaling_NaN = true;
  static constexpr bool is_iec559 = false;
  static constexpr bool is_bounded = true;
  static constexpr int radix = 2;
  static constexpr int digits = 64;
  static constexpr int digits10 = 18;
  static constexpr int max_digits10 = 21;
  static constexpr int min_exponent = -16381;
  static constexpr int max_exponent = 16384;
  static constexpr std::float_round_style round_style = std::round_to_nearest;

  static constexpr payroll::Extended min() noexcept {
    return payroll::Extended::fromBits(1, payroll::Extended::IntegerBit);
  }
  static constexpr payroll::Extended max() noexcept {
    return payroll::Extended::fromBits(0x7FFE, ~std::uint64_t{0});
  }
  static constexpr payroll::Extended lowest() noexcept { return -max(); }
  static constexpr payroll::Extended epsilon() noexcept {
    return payroll::Extended::fromBits(payroll::Extended::Bias - 63, payroll::Extended::IntegerBit);
  }
  static constexpr payroll::Extended denorm_min() noexcept {
    return payroll::Extended::fromBits(0, 1);
  }
  static constexpr payroll::Extended infinity() noexcept {
    return payroll::Extended::infinity(false);
  }
  static constexpr payroll::Extended quiet_NaN() noexcept {
    return payroll::Extended::fromBits(payroll::Extended::MaxExponent,
                                       payroll::Extended::IntegerBit | payroll::Extended::QuietBit);
  }
};
