// The test printer of Extended (declared in extended.hpp, where GoogleTest finds it): the
// value's 18 significant digits and its bits. It is built on the decimal conversions, which
// are built on Extended, so it lives here and not beside the type.

#include <ostream>

#include "engine/decimal_conversion.hpp"
#include "engine/extended.hpp"

namespace payroll {
namespace {

// " [ssss:mmmmmmmmmmmmmmmm]": the sign and exponent word and the significand in hex.
void writeBits(std::ostream& out, const Extended& value) {
  constexpr char hex[] = "0123456789abcdef";
  char text[24];
  std::size_t length = 0;
  text[length++] = ' ';
  text[length++] = '[';
  for (int shift = 12; shift >= 0; shift -= 4) {
    text[length++] = hex[(value.signExponent() >> shift) & 0xF];
  }
  text[length++] = ':';
  for (int shift = 60; shift >= 0; shift -= 4) {
    text[length++] = hex[(value.significand() >> shift) & 0xF];
  }
  text[length++] = ']';
  out.write(text, static_cast<std::streamsize>(length));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Extended& value) {
  if (value.isNan()) {
    out << "nan";
  } else if (value.isInfinity()) {
    out << (value.negative() ? "-inf" : "inf");
  } else {
    const Decimal18 decimal = toDecimal18(value);
    out << (decimal.negative ? "-" : "") << decimal.digits << "e" << decimal.exponent - 17;
  }
  writeBits(out, value);
  return out;
}

}  // namespace payroll
