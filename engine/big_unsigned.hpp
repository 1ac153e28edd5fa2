#pragma once

// Arbitrary-precision unsigned integers for the exact slow paths of the decimal
// conversions. Internal to the engine.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/uint128.hpp"

namespace payroll::detail {

// Least significant 32-bit limb first, no leading zero limbs.
class BigUnsigned {
 public:
  BigUnsigned() = default;
  explicit BigUnsigned(std::uint64_t value);

  bool isZero() const { return limbs_.empty(); }
  std::size_t bitLength() const;

  void multiplyAdd(std::uint32_t factor, std::uint32_t addend);
  void multiplyByPowerOfFive(std::int64_t exponent);
  void multiplyByPowerOfTen(std::int64_t exponent);
  void shiftLeft(std::size_t bits);
  void shiftRightOne();
  // Requires *this >= other.
  void subtract(const BigUnsigned& other);
  int compare(const BigUnsigned& other) const;

  // The bits from `from` upward (at most 128 of them are kept), and whether any bit below
  // `from` is set.
  UInt128 bitsFrom(std::size_t from, bool& lowerBitsSet) const;

  // Divides by `divisor` when the quotient is known to be below 2^quotientBits (at most 127):
  // returns the quotient and leaves the remainder in *this.
  UInt128 divideSmallQuotient(const BigUnsigned& divisor, int quotientBits);

 private:
  void trim();

  std::vector<std::uint32_t> limbs_;
};

}  // namespace payroll::detail
