/*
 * Prints an Extended for test reports: NaN and the infinities by name, finite values as 18 rounded
 * digits, each followed by its raw bits.
 */
#include "extended.hpp"

#include <cstdio>
#include <ostream>

#include "decimal_conversion.hpp"

namespace payroll {

std::ostream& operator<<(std::ostream& out, const Extended& value) {
  char bits[40];
  std::snprintf(bits, sizeof bits, " [%04x:%016llx]", static_cast<unsigned>(value.signExponent()),
                static_cast<unsigned long long>(value.significand()));
  if (value.isNan()) {
    return out << "nan" << bits;
  }
  if (value.isInfinity()) {
    return out << (value.negative() ? "-inf" : "inf") << bits;
  }
  const Decimal18 decimal = toDecimal18(value);
  // The digits sit 17 places above their first digit's power, so 1.5 prints as
  // 150000000000000000e-17.
  return out << (decimal.negative ? "-" : "") << decimal.digits << "e" << decimal.exponent - 17
             << bits;
}

}  // namespace payroll
