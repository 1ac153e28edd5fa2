#include "numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

// Every conversion here goes through std::from_chars and std::to_chars, which are
// correctly rounded and never look at the process locale: a Qt application switches the C
// locale to the user's region at start, and strtold or printf would then read and write a
// decimal comma for a German user. The full stop is the decimal symbol, always.

namespace payroll {
namespace {

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr int hexDigitValue(char c) {
  if (isDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::size_t skipSpaces(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  return i;
}

std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(text[i])) {
    ++i;
  }
  return i;
}

bool allZeros(std::string_view digits) {
  return digits.find_first_not_of('0') == digits.npos;
}

// The parts of a decimal number text as both floating-point readers see them: leading
// spaces, a sign, integer digits, a full stop, fraction digits, and an exponent letter
// with its sign and digits. Each reader decides which combinations it accepts.
struct DecimalParts {
  bool negative = false;
  std::size_t convertFrom = 0;  // where from_chars starts: the minus sign or the mantissa
  std::string_view integerDigits;
  bool point = false;
  std::string_view fractionDigits;
  bool exponentLetter = false;
  bool exponentNegative = false;
  std::string_view exponentDigits;
  std::size_t end = 0;  // just past the last character that belongs to the number
};

DecimalParts scanDecimal(std::string_view text) {
  DecimalParts parts;
  std::size_t i = skipSpaces(text, 0);
  parts.convertFrom = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    parts.negative = text[i] == '-';
    ++i;
    // from_chars takes a minus sign but no plus sign.
    if (!parts.negative) {
      parts.convertFrom = i;
    }
  }
  std::size_t digitsEnd = skipDigits(text, i);
  parts.integerDigits = text.substr(i, digitsEnd - i);
  i = digitsEnd;
  if (i < text.size() && text[i] == '.') {
    parts.point = true;
    digitsEnd = skipDigits(text, ++i);
    parts.fractionDigits = text.substr(i, digitsEnd - i);
    i = digitsEnd;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    parts.exponentLetter = true;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      parts.exponentNegative = text[i] == '-';
      ++i;
    }
    digitsEnd = skipDigits(text, i);
    parts.exponentDigits = text.substr(i, digitsEnd - i);
    i = digitsEnd;
  }
  parts.end = i;
  return parts;
}

// The exponent as written, clamped far beyond any exponent that still matters.
std::int64_t writtenExponent(const DecimalParts& parts) {
  constexpr std::int64_t limit = 1'000'000'000;
  std::int64_t exponent = 0;
  for (char c : parts.exponentDigits) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > limit) {
      exponent = limit;
    }
  }
  return parts.exponentNegative ? -exponent : exponent;
}

// The power of ten of the first significant digit of a number that is not zero.
std::int64_t decimalMagnitude(const DecimalParts& parts) {
  const std::size_t firstInteger = parts.integerDigits.find_first_not_of('0');
  const std::int64_t position =
      firstInteger != std::string_view::npos
          ? static_cast<std::int64_t>(parts.integerDigits.size() - firstInteger) - 1
          : -static_cast<std::int64_t>(parts.fractionDigits.find_first_not_of('0')) - 1;
  return position + writtenExponent(parts);
}

// Arbitrary-precision unsigned integer, least significant 32-bit limb first, with just the
// operations needed to round a decimal exactly into the subnormal range.
class BigUnsigned {
 public:
  void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
  }

  void shiftLeft(std::size_t bits) {
    if (limbs_.empty()) {
      return;
    }
    const std::size_t limbShift = bits / 32;
    const unsigned bitShift = static_cast<unsigned>(bits % 32);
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

  int compare(const BigUnsigned& other) const {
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

  // Requires *this >= other.
  void subtract(const BigUnsigned& other) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t subtrahend = (i < other.limbs_.size() ? other.limbs_[i] : 0) + borrow;
      borrow = limbs_[i] < subtrahend ? 1 : 0;
      limbs_[i] =
          static_cast<std::uint32_t>((std::uint64_t{limbs_[i]} + (borrow << 32)) - subtrahend);
    }
    while (!limbs_.empty() && limbs_.back() == 0) {
      limbs_.pop_back();
    }
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// libstdc++'s from_chars reports every result below the normal range as out of range and
// leaves the value unset, subnormals included. This rounds such a decimal (digits times
// ten to the power -scale, scale positive) to the nearest multiple of the smallest
// subnormal, ties to even, exactly.
long double roundIntoSubnormal(const DecimalParts& parts) {
  constexpr int subnormalShift =
      std::numeric_limits<long double>::digits - std::numeric_limits<long double>::min_exponent;
  // Every midpoint between two subnormals is a multiple of 2^-(shift+1) and so of
  // 10^-(shift+1); digits beyond that position only matter as "something follows".
  constexpr std::int64_t finestScale = subnormalShift + 1;

  std::string digits;
  digits.append(parts.integerDigits).append(parts.fractionDigits);
  digits.erase(0, digits.find_first_not_of('0'));
  std::int64_t scale =
      static_cast<std::int64_t>(parts.fractionDigits.size()) - writtenExponent(parts);
  bool sticky = false;
  if (scale > finestScale) {
    const std::int64_t drop = scale - finestScale;
    if (drop >= static_cast<std::int64_t>(digits.size())) {
      return parts.negative ? -0.0L : 0.0L;  // below 10^-(shift+1), far below half a step
    }
    const std::size_t keep = digits.size() - static_cast<std::size_t>(drop);
    sticky = !allZeros(std::string_view(digits).substr(keep));
    digits.resize(keep);
    scale = finestScale;
  }

  // Nine decimal digits at a time keep the limb loops short.
  constexpr std::uint32_t powersOfTen[] = {
      1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};
  BigUnsigned remainder;
  std::uint32_t chunk = 0;
  std::size_t chunkDigits = 0;
  for (char c : digits) {
    chunk = chunk * 10 + static_cast<std::uint32_t>(c - '0');
    if (++chunkDigits == 9) {
      remainder.multiplyAdd(powersOfTen[9], chunk);
      chunk = 0;
      chunkDigits = 0;
    }
  }
  remainder.multiplyAdd(powersOfTen[chunkDigits], chunk);
  remainder.shiftLeft(subnormalShift);
  BigUnsigned divisor;
  divisor.multiplyAdd(1, 1);
  for (std::int64_t i = 0; i < scale / 9; ++i) {
    divisor.multiplyAdd(powersOfTen[9], 0);
  }
  divisor.multiplyAdd(powersOfTen[scale % 9], 0);

  // The quotient is below 2^63: the value lies below the smallest normal number.
  std::uint64_t steps = 0;
  for (int bit = 63; bit >= 0; --bit) {
    BigUnsigned shifted = divisor;
    shifted.shiftLeft(static_cast<std::size_t>(bit));
    if (remainder.compare(shifted) >= 0) {
      remainder.subtract(shifted);
      steps |= std::uint64_t{1} << bit;
    }
  }
  remainder.shiftLeft(1);
  const int half = remainder.compare(divisor);
  if (half > 0 || (half == 0 && (sticky || (steps & 1) != 0))) {
    ++steps;
  }
  const long double magnitude = std::ldexp(static_cast<long double>(steps), -subnormalShift);
  return parts.negative ? -magnitude : magnitude;
}

// The extended value nearest to a scanned number, zero when it has no digits at all;
// nothing when it overflows the extended range.
std::optional<long double> convertDecimal(std::string_view text, const DecimalParts& parts) {
  if (allZeros(parts.integerDigits) && allZeros(parts.fractionDigits)) {
    return parts.negative ? -0.0L : 0.0L;  // also "e5" and ".": no digits means zero
  }
  long double value = 0;
  const auto [ptr, ec] =
      std::from_chars(text.data() + parts.convertFrom, text.data() + parts.end, value);
  if (ec == std::errc{}) {
    return value;
  }
  if (ec == std::errc::result_out_of_range && decimalMagnitude(parts) < 0) {
    return roundIntoSubnormal(parts);
  }
  return std::nullopt;
}

[[noreturn]] void throwConversion(std::string_view text, const char* what) {
  std::string message;
  message.reserve(text.size() + 40);
  message.append("'").append(text).append("' is not a valid ").append(what).append(" value");
  throw ConversionError(message);
}

std::string rightAligned(std::string_view text) {
  constexpr std::size_t width = 6;
  std::string out;
  if (text.size() < width) {
    out.assign(width - text.size(), ' ');
  }
  out.append(text);
  return out;
}

}  // namespace

std::optional<long double> strictAmount(std::string_view text) {
  const DecimalParts parts = scanDecimal(text);
  const bool hasBody = !parts.integerDigits.empty() || parts.point || parts.exponentLetter;
  if (!hasBody || parts.end != text.size() ||
      (parts.exponentLetter && parts.exponentDigits.empty())) {
    return std::nullopt;
  }
  return convertDecimal(text, parts);
}

long double readFloat(std::string_view text) {
  const DecimalParts parts = scanDecimal(text);
  if ((parts.integerDigits.empty() && !parts.point) || skipSpaces(text, parts.end) != text.size()) {
    throwConversion(text, "floating point");
  }
  const std::optional<long double> value = convertDecimal(text, parts);
  if (!value) {
    throwConversion(text, "floating point");
  }
  return *value;
}

std::int32_t readInteger(std::string_view text) {
  std::size_t i = skipSpaces(text, 0);
  if (i == text.size()) {
    throwConversion(text, "integer");
  }

  std::size_t hexFrom = text.npos;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hexFrom = i + 1;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hexFrom = i + 2;
  }
  if (hexFrom != text.npos) {
    // One to eight hex digits, read as the bit pattern of a 32-bit integer: $FFFFFFFF is -1.
    const std::size_t digits = text.size() - hexFrom;
    if (digits == 0 || digits > 8) {
      throwConversion(text, "integer");
    }
    std::uint32_t pattern = 0;
    for (std::size_t j = hexFrom; j < text.size(); ++j) {
      const int digit = hexDigitValue(text[j]);
      if (digit < 0) {
        throwConversion(text, "integer");
      }
      pattern = pattern * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(pattern);
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size() || skipDigits(text, i) != text.size()) {
    throwConversion(text, "integer");
  }
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) {
      throwConversion(text, "integer");
    }
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string amountText(long double value) {
  if (std::isnan(value)) {
    return rightAligned("NAN");
  }
  if (std::isinf(value)) {
    return rightAligned(value < 0 ? "-INF" : "INF");
  }

  // First rounding: 18 significant digits, ties to even, as "[-]d.ddddddddddddddddde±x".
  char scientific[48];
  const auto written = std::to_chars(scientific, scientific + sizeof scientific, value,
                                     std::chars_format::scientific, 17);
  const std::string_view sci(scientific, static_cast<std::size_t>(written.ptr - scientific));
  const bool negative = sci.front() == '-';
  const std::size_t e = sci.find('e');
  char digits[18];
  std::size_t count = 0;
  for (std::size_t i = 0; i < e && count < sizeof digits; ++i) {
    if (isDigit(sci[i])) {
      digits[count++] = sci[i];
    }
  }
  std::size_t exponentFrom = e + 1;
  if (sci[exponentFrom] == '+') {
    ++exponentFrom;
  }
  int exponent = 0;
  std::from_chars(sci.data() + exponentFrom, sci.data() + sci.size(), exponent);

  char out[48];
  std::size_t length = 0;
  if (exponent >= 18) {
    // Too large for fixed notation: the 18 digits without trailing zeros, then "E" and
    // the exponent.
    std::size_t significant = count;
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
    length =
        static_cast<std::size_t>(std::to_chars(out + length, out + sizeof out, exponent).ptr - out);
    return rightAligned(std::string_view(out, length));
  }

  // Second rounding: to cents, a half away from zero, on the decimal digits. The digits
  // that carry hundredths and more are the first exponent + 3 of them.
  char cents[24];
  std::size_t centsLength = 0;
  const int kept = exponent + 3;
  for (int i = 0; i < kept; ++i) {
    cents[centsLength++] = i < 18 ? digits[i] : '0';
  }
  if (kept >= 0 && kept < 18 && digits[kept] >= '5') {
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
  return rightAligned(std::string_view(out, length));
}

}  // namespace payroll
