#pragma once

// An unsigned 128-bit integer made of two 64-bit halves, for the exact arithmetic of the
// extended format and its decimal conversions. 32-bit processors (i386, armhf) have no
// built-in 128-bit type, so every processor runs this same code: the same bits follow on
// each from the same operations on 64-bit halves, whatever the word size or byte order.
//
// It behaves like the built-in unsigned types: addition, subtraction and multiplication
// are modulo 2^128, shifts take counts from 0 to 127, conversion to a narrower unsigned
// type keeps the low bits. Division is by a 64-bit divisor only (all the arithmetic
// needs), and divide() gives the quotient and the remainder of one division.

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>

namespace payroll {

class UInt128 {
 public:
  constexpr UInt128() = default;
  constexpr UInt128(std::uint64_t low) : low_(low) {}  // NOLINT: widens like the built-in types
  static constexpr UInt128 fromHalves(std::uint64_t high, std::uint64_t low) {
    UInt128 value;
    value.high_ = high;
    value.low_ = low;
    return value;
  }

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }
  // The low bits, as a static_cast to a narrower built-in type keeps them.
  template <std::unsigned_integral T>
  explicit constexpr operator T() const {
    return static_cast<T>(low_);
  }

  friend constexpr bool operator==(UInt128 a, UInt128 b) = default;
  // The high half first, as it is declared first.
  friend constexpr std::strong_ordering operator<=>(UInt128 a, UInt128 b) = default;

  friend constexpr UInt128 operator+(UInt128 a, UInt128 b) {
    const std::uint64_t low = a.low_ + b.low_;
    return fromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr UInt128 operator-(UInt128 a, UInt128 b) {
    return fromHalves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
  }
  friend constexpr UInt128 operator*(UInt128 a, UInt128 b);
  friend constexpr UInt128 operator/(UInt128 a, std::uint64_t b);
  friend constexpr std::uint64_t operator%(UInt128 a, std::uint64_t b);

  friend constexpr UInt128 operator<<(UInt128 a, int shift) {
    if (shift >= 64) return fromHalves(a.low_ << (shift - 64), 0);
    if (shift == 0) return a;
    return fromHalves((a.high_ << shift) | (a.low_ >> (64 - shift)), a.low_ << shift);
  }
  friend constexpr UInt128 operator>>(UInt128 a, int shift) {
    if (shift >= 64) return fromHalves(0, a.high_ >> (shift - 64));
    if (shift == 0) return a;
    return fromHalves(a.high_ >> shift, (a.low_ >> shift) | (a.high_ << (64 - shift)));
  }
  friend constexpr UInt128 operator&(UInt128 a, UInt128 b) {
    return fromHalves(a.high_ & b.high_, a.low_ & b.low_);
  }
  friend constexpr UInt128 operator|(UInt128 a, UInt128 b) {
    return fromHalves(a.high_ | b.high_, a.low_ | b.low_);
  }

  constexpr UInt128& operator+=(UInt128 other) { return *this = *this + other; }
  constexpr UInt128& operator-=(UInt128 other) { return *this = *this - other; }
  constexpr UInt128& operator*=(UInt128 other) { return *this = *this * other; }
  constexpr UInt128& operator/=(std::uint64_t divisor) { return *this = *this / divisor; }
  constexpr UInt128& operator<<=(int shift) { return *this = *this << shift; }
  constexpr UInt128& operator>>=(int shift) { return *this = *this >> shift; }
  constexpr UInt128& operator&=(UInt128 other) { return *this = *this & other; }
  constexpr UInt128& operator|=(UInt128 other) { return *this = *this | other; }
  constexpr UInt128& operator++() { return *this = *this + 1; }

 private:
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

// The number of leading zero bits (std::countl_zero takes built-in types only).
constexpr int countlZero128(UInt128 value) {
  return value.high() != 0 ? std::countl_zero(value.high()) : 64 + std::countl_zero(value.low());
}

// The full 128-bit product of two 64-bit numbers, from four 32-bit products.
constexpr UInt128 multiply64(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t mask = 0xFFFF'FFFF;
  const std::uint64_t lowLow = (a & mask) * (b & mask);
  const std::uint64_t lowHigh = (a & mask) * (b >> 32);
  const std::uint64_t highLow = (a >> 32) * (b & mask);
  const std::uint64_t highHigh = (a >> 32) * (b >> 32);
  // The middle column: at most three 32-bit numbers, so it cannot overflow.
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & mask) + (highLow & mask);
  return UInt128::fromHalves(highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
                             (middle << 32) | (lowLow & mask));
}

constexpr UInt128 operator*(UInt128 a, UInt128 b) {
  const UInt128 low = multiply64(a.low_, b.low_);
  return UInt128::fromHalves(low.high_ + a.high_ * b.low_ + a.low_ * b.high_, low.low_);
}

struct UInt128Division {
  UInt128 quotient;
  std::uint64_t remainder = 0;
};

// dividend / divisor and its remainder; divisor must not be 0. The high half is divided
// first; the rest is a 128-by-64-bit division whose quotient fits 64 bits, done in two
// steps of 32 bits each with the divisor normalised (Knuth's algorithm D, base 2^32: each
// estimated quotient digit is at most two too large).
constexpr UInt128Division divide(UInt128 dividend, std::uint64_t divisor) {
  const std::uint64_t quotientHigh = dividend.high() / divisor;
  std::uint64_t high = dividend.high() % divisor;  // below the divisor from here on
  std::uint64_t low = dividend.low();
  if (high == 0) {
    return {UInt128::fromHalves(quotientHigh, low / divisor), low % divisor};
  }
  constexpr std::uint64_t base = std::uint64_t{1} << 32;
  const int shift = std::countl_zero(divisor);
  const std::uint64_t d = divisor << shift;
  high = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  low <<= shift;
  const std::uint64_t dHigh = d >> 32;
  const std::uint64_t dLow = d & (base - 1);
  // One quotient digit of 32 bits: the top of `top` (96 bits: top * 2^32 + next) over d.
  auto digit = [&](std::uint64_t top, std::uint64_t next) {
    std::uint64_t q = top / dHigh;
    std::uint64_t rest = top - q * dHigh;
    while (q >= base || q * dLow > ((rest << 32) | next)) {
      --q;
      rest += dHigh;
      if (rest >= base) break;
    }
    return q;
  };
  const std::uint64_t q1 = digit(high, low >> 32);
  const std::uint64_t middle = (high << 32) + (low >> 32) - q1 * d;
  const std::uint64_t q0 = digit(middle, low & (base - 1));
  const std::uint64_t remainder = ((middle << 32) + (low & (base - 1)) - q0 * d) >> shift;
  return {UInt128::fromHalves(quotientHigh, (q1 << 32) | q0), remainder};
}

constexpr UInt128 operator/(UInt128 a, std::uint64_t b) {
  return divide(a, b).quotient;
}
constexpr std::uint64_t operator%(UInt128 a, std::uint64_t b) {
  return divide(a, b).remainder;
}

}  // namespace payroll
