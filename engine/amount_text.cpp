// The amount text "%6.2f", built from the exact 18 significant digits of the value.

#include "engine/amount_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/decimal_conversion.hpp"

namespace payroll {
namespace {

// The text in the form asked for: right-aligned in six characters, or as it is.
std::string inForm(std::string_view text, AmountForm form) {
  constexpr std::size_t width = 6;
  std::string out;
  if (form == AmountForm::Aligned && text.size() < width) {
    out.assign(width - text.size(), ' ');
  }
  out.append(text);
  return out;
}

// Writes a non-negative integer in decimal; returns the end.
char* writeUnsigned(char* out, unsigned value) {
  char reversed[12];
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) {
    *out++ = reversed[--count];
  }
  return out;
}

bool allZeros(std::string_view digits) {
  return digits.find_first_not_of('0') == digits.npos;
}

}  // namespace

std::string amountText(Extended value, AmountForm form) {
  if (value.isNan()) {
    return inForm("NAN", form);
  }
  if (value.isInfinity()) {
    return inForm(value.negative() ? "-INF" : "INF", form);
  }

  // First rounding: 18 significant digits, ties to even.
  const Decimal18 decimal = toDecimal18(value);
  const bool negative = decimal.negative;
  const int exponent = decimal.exponent;

  if (exponent < 15) {
    // Below 10^15 the cents fit 64 bits: the 18 digits divided down to cents, a half
    // rounded away from zero.
    std::uint64_t cents = 0;
    if (decimal.digits != 0 && exponent >= -4) {
      std::uint64_t divisor = 1;
      for (int i = exponent; i < 15; ++i) {
        divisor *= 10;
      }
      cents = decimal.digits / divisor;
      if ((decimal.digits % divisor) * 2 >= divisor) {
        ++cents;
      }
    }
    char text[24];
    char* end = text + sizeof text;
    char* begin = end;
    *--begin = static_cast<char>('0' + cents % 10);
    *--begin = static_cast<char>('0' + cents / 10 % 10);
    *--begin = '.';
    std::uint64_t whole = cents / 100;
    do {
      *--begin = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    if (negative && cents != 0) {
      *--begin = '-';
    }
    return inForm(std::string_view(begin, static_cast<std::size_t>(end - begin)), form);
  }

  char digits[18];
  std::uint64_t rest = decimal.digits;
  for (std::size_t i = 18; i-- > 0;) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }

  char out[48];
  std::size_t length = 0;
  if (exponent >= 18) {
    // Too large for fixed notation: the 18 digits without trailing zeros, then "E" and
    // the exponent.
    std::size_t significant = 18;
    while (significant > 1 && digits[significant - 1] == '0') {
      --significant;
    }
    if (negative) {
      out[length++] = '-';
    }
    out[length++] = digits[0];
    if (significant > 1) {
      out[length++] = '.';
      for (std::size_t i = 1; i < significant; ++i) {
        out[length++] = digits[i];
      }
    }
    out[length++] = 'E';
    length = static_cast<std::size_t>(writeUnsigned(out + length, static_cast<unsigned>(exponent)) -
                                      out);
    return inForm(std::string_view(out, length), form);
  }

  // Second rounding: to cents, a half away from zero, on the decimal digits. The digits
  // that carry hundredths and more are the first exponent + 3 of them (zero has none).
  char cents[24];
  std::size_t centsLength = 0;
  const int kept = decimal.digits == 0 ? 0 : exponent + 3;
  for (int i = 0; i < kept; ++i) {
    cents[centsLength++] = i < 18 ? digits[i] : '0';
  }
  if (decimal.digits != 0 && kept >= 0 && kept < 18 && digits[kept] >= '5') {
    std::size_t i = centsLength;
    while (i > 0 && cents[i - 1] == '9') {
      cents[--i] = '0';
    }
    if (i > 0) {
      ++cents[i - 1];
    } else {
      for (std::size_t j = centsLength; j > 0; --j) {
        cents[j] = cents[j - 1];
      }
      cents[0] = '1';
      ++centsLength;
    }
  }

  const bool zero = allZeros(std::string_view(cents, centsLength));
  if (negative && !zero) {
    out[length++] = '-';
  }
  if (centsLength <= 2) {
    out[length++] = '0';
  } else {
    for (std::size_t i = 0; i + 2 < centsLength; ++i) {
      out[length++] = cents[i];
    }
  }
  out[length++] = '.';
  for (std::size_t i = 2; i > 0; --i) {
    out[length++] = i <= centsLength ? cents[centsLength - i] : '0';
  }
  return inForm(std::string_view(out, length), form);
}

std::string significantText(Extended value) {
  if (value.isNan() || value.isInfinity()) return amountText(value, AmountForm::Plain);
  const Decimal18 decimal = toDecimal18(value);
  if (decimal.digits == 0) return "0";
  const std::string digits = std::to_string(decimal.digits);  // 18 digits
  // The first digit stands for 10^exponent.
  const int exponent = decimal.exponent;
  std::string text = decimal.negative ? "-" : "";
  if (exponent >= 17) {
    text += digits;
    text.append(static_cast<std::size_t>(exponent - 17), '0');
    return text;
  }
  if (exponent >= 0) {
    const std::size_t point = static_cast<std::size_t>(exponent) + 1;
    text += digits.substr(0, point) + "." + digits.substr(point);
  } else {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
  }
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace payroll
