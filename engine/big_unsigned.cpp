/*
 * Implements unsigned integers of any size as 32-bit limbs, least significant first, with no zero
 * limb on top, which trim restores after arithmetic. Values are built by the constructor and
 * multiplyAdd, and scaled by powers of five and ten. They are read back as a 128-bit window of
 * bits with a flag for any set bits below it, or as a small quotient from shift-and-subtract
 * division that leaves the remainder behind.
 */
#include "engine/big_unsigned.hpp"

#include <bit>

namespace payroll::detail {

BigUnsigned::BigUnsigned(std::uint64_t value) {
  while (value != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(value));
    value >>= 32;
  }
}

std::size_t BigUnsigned::bitLength() const {
  if (limbs_.empty()) {
    return 0;
  }
  // Example: limbs {0, 1}, that is 2^32, give 2 * 32 - 31 = 33 bits.
  return limbs_.size() * 32 - static_cast<std::size_t>(std::countl_zero(limbs_.back()));
}

void BigUnsigned::multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::uint32_t& limb : limbs_) {
    // Cannot overflow: (2^32 - 1)^2 plus a carry below 2^32 stays below 2^64, so the final carry
    // also fits one limb.
    const std::uint64_t product = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  trim();
}

void BigUnsigned::multiplyByPowerOfFive(std::int64_t exponent) {
  // This is the largest power of five in 32 bits, so the exponent goes 13 at a time and the rest
  // in one last multiply; an exponent of zero or below multiplies by 1.
  constexpr std::uint32_t fiveToThe13 = 1'220'703'125;
  for (; exponent >= 13; exponent -= 13) {
    multiplyAdd(fiveToThe13, 0);
  }
  std::uint32_t rest = 1;
  for (; exponent > 0; --exponent) {
    rest *= 5;
  }
  multiplyAdd(rest, 0);
}

void BigUnsigned::multiplyByPowerOfTen(std::int64_t exponent) {
  multiplyByPowerOfFive(exponent);
  shiftLeft(static_cast<std::size_t>(exponent));
}

void BigUnsigned::shiftLeft(std::size_t bits) {
  if (limbs_.empty()) {
    return;
  }
  const std::size_t limbShift = bits / 32;
  const unsigned bitShift = static_cast<unsigned>(bits % 32);
  // Skipped for a whole-limb shift, which also keeps the shift by 32 - bitShift below 32.
  if (bitShift != 0) {
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint32_t next = limb >> (32 - bitShift);
      limb = (limb << bitShift) | carry;
      carry = next;
    }
    if (carry != 0) {
      limbs_.push_back(carry);
    }
  }
  limbs_.insert(limbs_.begin(), limbShift, 0);
}

void BigUnsigned::shiftRightOne() {
  std::uint32_t carry = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) {
    const std::uint32_t next = limbs_[i] << 31;
    limbs_[i] = (limbs_[i] >> 1) | carry;
    carry = next;
  }
  trim();
}

void BigUnsigned::subtract(const BigUnsigned& other) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    const std::uint64_t subtrahend = (i < other.limbs_.size() ? other.limbs_[i] : 0) + borrow;
    borrow = limbs_[i] < subtrahend ? 1 : 0;
    limbs_[i] =
        static_cast<std::uint32_t>((std::uint64_t{limbs_[i]} + (borrow << 32)) - subtrahend);
    if (borrow == 0 && i >= other.limbs_.size()) {
      break;
    }
  }
  trim();
}

int BigUnsigned::compare(const BigUnsigned& other) const {
  // Sizes decide first, which holds only because neither value has a zero top limb.
  if (limbs_.size() != other.limbs_.size()) {
    return limbs_.size() < other.limbs_.size() ? -1 : 1;
  }
  for (std::size_t i = limbs_.size(); i-- > 0;) {
    if (limbs_[i] != other.limbs_[i]) {
      return limbs_[i] < other.limbs_[i] ? -1 : 1;
    }
  }
  return 0;
}

UInt128 BigUnsigned::bitsFrom(std::size_t from, bool& lowerBitsSet) const {
  lowerBitsSet = false;
  const std::size_t firstLimb = from / 32;
  for (std::size_t i = 0; i < firstLimb && i < limbs_.size(); ++i) {
    lowerBitsSet = lowerBitsSet || limbs_[i] != 0;
  }
  const unsigned bitShift = static_cast<unsigned>(from % 32);
  if (firstLimb < limbs_.size() && bitShift != 0) {
    lowerBitsSet = lowerBitsSet || (limbs_[firstLimb] & ((std::uint32_t{1} << bitShift) - 1)) != 0;
  }
  // Five limbs cover 128 bits that start inside the first of them.
  UInt128 result = 0;
  for (std::size_t i = 5; i-- > 0;) {
    const std::size_t index = firstLimb + i;
    const UInt128 limb = index < limbs_.size() ? limbs_[index] : 0;
    // Limb firstLimb + i lands at bit i * 32 - bitShift, and a negative position drops the bits
    // below `from`. Example: from = 40 gives firstLimb 1 and bitShift 8, so limb 2 starts at bit
    // 24.
    const int position = static_cast<int>(i * 32) - static_cast<int>(bitShift);
    if (position >= 0 && position < 128) {
      result |= limb << position;
    } else if (position < 0) {
      result |= limb >> -position;
    }
  }
  return result;
}

UInt128 BigUnsigned::divideSmallQuotient(const BigUnsigned& divisor, int quotientBits) {
  BigUnsigned shifted = divisor;
  // A restoring division: one quotient bit per round, with the divisor halved each time.
  shifted.shiftLeft(static_cast<std::size_t>(quotientBits - 1));
  UInt128 quotient = 0;
  for (int bit = quotientBits - 1; bit >= 0; --bit) {
    quotient <<= 1;
    if (compare(shifted) >= 0) {
      subtract(shifted);
      quotient |= 1;
    }
    shifted.shiftRightOne();
  }
  return quotient;
}

void BigUnsigned::trim() {
  while (!limbs_.empty() && limbs_.back() == 0) {
    limbs_.pop_back();
  }
}

}  // namespace payroll::detail
