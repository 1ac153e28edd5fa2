#pragma once

// The engine's extended type and the x87 long double hold the same 80 bits; the fuzz
// targets compare the two through these.

#include <cstdint>
#include <cstring>

#include "engine/extended.hpp"

namespace payroll::fuzz {

// The engine's extended value as the x87 hardware holds it, and back: the same 80 bits.
inline long double hardware(payroll::Extended value) {
  static_assert(__LDBL_MANT_DIG__ == 64, "the reference model needs the x87 extended format");
  unsigned char raw[sizeof(long double)] = {};
  const std::uint64_t significand = value.significand();
  const std::uint16_t signExponent = value.signExponent();
  std::memcpy(raw, &significand, 8);
  std::memcpy(raw + 8, &signExponent, 2);
  long double result = 0;
  std::memcpy(&result, raw, sizeof result);
  return result;
}

inline payroll::Extended engineValue(long double value) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &value, sizeof raw);
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&signExponent, raw + 8, 2);
  return payroll::Extended::fromBits(signExponent, significand);
}

}  // namespace payroll::fuzz
