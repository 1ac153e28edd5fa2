// The three number readers and the amount text on arbitrary input.
//
// The whole input is a text given to strictAmount, readFloat and readInteger; each must
// accept exactly what its grammar allows, with the value the reference conversion gives,
// and reject everything else with a ConversionError in the exact message form. The last
// bytes of the input also make a 32-bit integer, which must read back from its decimal and
// its hexadecimal forms, and a finite extended value, whose amount text must be the
// documented two-step rounding and read back with readFloat.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/numbers.hpp"
#include "hardware_extended.hpp"
#include "reference.hpp"

using namespace payroll;
using namespace payroll::fuzz;

namespace {

std::string rightAligned(std::string text) {
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return text;
}

// The documented amount text, built from glibc's "%.17Le" (exact, 18 significant digits,
// ties to even) and a decimal rounding to cents, halves away from zero, on those digits.
std::string expectedAmountText(long double value) {
  if (std::isnan(value)) return rightAligned("NAN");
  if (std::isinf(value)) return rightAligned(value < 0 ? "-INF" : "INF");
  char printed[64];
  std::snprintf(printed, sizeof printed, "%.17Le", value);
  std::string_view p(printed);
  const bool negative = p.front() == '-';
  if (negative) p.remove_prefix(1);
  // p is "d.ddddddddddddddddde+x": 18 digits and the power of ten of the first.
  std::string digits;
  digits += p[0];
  digits += p.substr(2, 17);
  const long exponent = std::strtol(p.data() + p.find('e') + 1, nullptr, 10);

  if (exponent >= 18) {
    std::string text = negative ? "-" : "";
    const std::size_t last = digits.find_last_not_of('0');
    text += digits[0];
    if (last > 0) text.append(".").append(digits, 1, last);
    return rightAligned(text + "E" + std::to_string(exponent));
  }

  // Digits from the first down to the hundredths: exponent + 3 of them.
  const long keep = exponent + 3;
  std::string cents;
  bool roundUp = false;
  if (keep >= 18) {
    cents = digits + std::string(static_cast<std::size_t>(keep - 18), '0');
  } else if (keep >= 0) {
    cents = digits.substr(0, static_cast<std::size_t>(keep));
    roundUp = digits[static_cast<std::size_t>(keep)] >= '5';
  }
  if (roundUp) {
    std::size_t i = cents.size();
    while (i > 0 && cents[i - 1] == '9') cents[--i] = '0';
    if (i == 0) {
      cents.insert(0, "1");
    } else {
      ++cents[i - 1];
    }
  }
  cents.erase(0, cents.find_first_not_of('0'));
  const bool zero = cents.empty();
  if (cents.size() < 3) cents.insert(0, 3 - cents.size(), '0');
  std::string text = negative && !zero ? "-" : "";
  text.append(cents, 0, cents.size() - 2).append(".").append(cents, cents.size() - 2, 2);
  return rightAligned(text);
}

std::string hex8(std::uint32_t pattern, bool upper) {
  char text[9];
  std::snprintf(text, sizeof text, upper ? "%08X" : "%08x", pattern);
  return text;
}

// readInteger must give `expected` back for `text`.
void integerReadsBack(const std::string& text, std::int32_t expected) {
  try {
    check(readInteger(text) == expected, "readInteger gives the integer back", text);
  } catch (const ConversionError&) {
    fail("readInteger rejects the form of an integer", text);
  }
}

// Extended values with the shapes that matter for the amount text: any bit pattern, values
// a few steps around a half cent (where the two roundings decide), and plain binary
// fractions of moderate size.
long double finiteValue(FuzzedDataProvider& bytes) {
  switch (bytes.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: {
      // An 80-bit pattern with the explicit integer bit set as the format requires (clear
      // only for zero and subnormals); the largest exponent is infinity or NaN, skipped.
      std::uint64_t significand = bytes.ConsumeIntegral<std::uint64_t>();
      const auto signExponent =
          static_cast<std::uint16_t>(bytes.ConsumeIntegralInRange<std::uint32_t>(0, 0xFFFE) |
                                     (bytes.ConsumeBool() ? 0x8000u : 0u));
      if ((signExponent & 0x7FFF) == 0x7FFF) return 0.0L;
      if ((signExponent & 0x7FFF) != 0) {
        significand |= std::uint64_t{1} << 63;
      } else {
        significand &= ~(std::uint64_t{1} << 63);
      }
      long double value = 0;
      unsigned char raw[sizeof(long double)] = {};
      std::memcpy(raw, &significand, 8);
      std::memcpy(raw + 8, &signExponent, 2);
      std::memcpy(&value, raw, sizeof raw);
      return value;
    }
    case 1: {
      const auto halfCents = bytes.ConsumeIntegralInRange<std::int64_t>(-100'000'000'000'000'000,
                                                                        100'000'000'000'000'000);
      long double value = (static_cast<long double>(halfCents) + 0.5L) / 100;
      const int steps = bytes.ConsumeIntegralInRange<int>(-4, 4);
      for (int i = 0; i < steps; ++i) value = std::nextafterl(value, HUGE_VALL);
      for (int i = 0; i > steps; --i) value = std::nextafterl(value, -HUGE_VALL);
      return value;
    }
    default: {
      const long double magnitude =
          std::ldexp(static_cast<long double>(bytes.ConsumeIntegral<std::uint64_t>()),
                     bytes.ConsumeIntegralInRange<int>(-80, 40));
      return bytes.ConsumeBool() ? -magnitude : magnitude;
    }
  }
}

void integerForms(FuzzedDataProvider& bytes) {
  const auto value = bytes.ConsumeIntegral<std::int32_t>();
  integerReadsBack(std::to_string(value), value);
  static constexpr const char* prefixes[] = {"$", "x", "X", "0x", "0X"};
  const std::string blanks(bytes.ConsumeIntegralInRange<std::size_t>(0, 2), ' ');
  const char* prefix = prefixes[bytes.ConsumeIntegralInRange<std::size_t>(0, 4)];
  integerReadsBack(blanks + prefix + hex8(static_cast<std::uint32_t>(value), bytes.ConsumeBool()),
                   value);
}

void amountRoundTrip(FuzzedDataProvider& bytes) {
  const long double value = finiteValue(bytes);
  const std::string text = amountText(engineValue(value));
  char printed[64];
  std::snprintf(printed, sizeof printed, "%.21Lg", value);
  check(
      text == expectedAmountText(value), "amountText is the two-step rounding",
      std::string(printed) + " gave '" + text + "', expected '" + expectedAmountText(value) + "'");

  // Every finite amount text, exponent form included, reads back with readFloat to the
  // value of its decimal text. The one exception is the top of the range: there the 18
  // digits can round above the largest extended value (1.18973149535723176502E4932 gives
  // "1.18973149535723177E4932"), a decimal beyond the range, which readFloat rejects as an
  // overflow like any other.
  const std::optional<long double> decimal = referenceValue(scan(text));
  long double back = 0;
  try {
    back = hardware(readFloat(text));
    check(decimal && sameValue(back, *decimal), "the amount text reads back to its decimal value",
          text);
  } catch (const ConversionError&) {
    check(!decimal && std::fabs(value) >= 1.1897314953572317e4932L,
          "readFloat reads every finite amount text within the range", text);
    return;
  }

  // Below 1e15 the 18 significant digits still reach the thousandths, so the text is the
  // value rounded to cents: within half a cent, plus the at most half a thousandth by which
  // the first rounding may have moved it across a half cent. From 1e16 on the 18 digits end
  // above the cents and from 1e18 the text is exponent form: "rounded to cents" no longer
  // describes the text there, and the exact expected text above is the property.
  if (std::fabs(value) < 1e15L) {
    check(std::fabs(back - value) <= 0.0056L, "the amount text is the value rounded to cents",
          std::string(printed) + " -> " + text);
  }
}

template <typename Read>
void expectConversion(const std::string& text, const char* what, Read read,
                      const std::optional<long double>& expected, const char* property) {
  try {
    const long double value = hardware(read());
    check(expected.has_value(), property, text);
    check(sameValue(value, *expected), "the reader gives the nearest extended value", text);
  } catch (const ConversionError& error) {
    check(!expected.has_value(), property, text);
    check(error.what() == conversionMessage(text, what),
          "the conversion error has the exact message form", error.what());
  }
}

void readersOnText(const std::string& text) {
  const Decimal parts = scan(text);

  // strictAmount: the grammar decides, overflow gives nothing.
  const std::optional<Extended> strictEngine = strictAmount(text);
  const std::optional<long double> strict =
      strictEngine ? std::optional<long double>(hardware(*strictEngine)) : std::nullopt;
  const std::optional<long double> strictExpected =
      strictGrammar(parts) ? referenceValue(parts) : std::nullopt;
  check(strict.has_value() == strictExpected.has_value(),
        "strictAmount accepts exactly its grammar within the extended range", text);
  if (strict) {
    check(sameValue(*strict, *strictExpected), "strictAmount gives the nearest extended value",
          text);
  }

  expectConversion(
      text, "floating point", [&] { return readFloat(text); },
      ordinaryGrammar(parts) ? referenceValue(parts) : std::nullopt,
      "readFloat accepts exactly its grammar within the extended range");

  // What the strict check accepts the ordinary reading accepts too, with the same value,
  // unless it is a bare exponent ("e5", "-E+3"): no digit and no full stop before it.
  if (strict && (!parts.integerDigits.empty() || parts.point)) {
    try {
      check(sameValue(hardware(readFloat(text)), *strict), "readFloat agrees with strictAmount",
            text);
    } catch (const ConversionError&) {
      fail("readFloat rejects a text strictAmount accepts", text);
    }
  }

  const std::size_t firstNonBlank = std::min(text.find_first_not_of(' '), text.size());
  const std::optional<std::int32_t> integer =
      referenceInteger(std::string_view(text).substr(firstNonBlank), HexDigits::AtMostEight);
  try {
    const std::int32_t value = readInteger(text);
    check(integer.has_value(), "readInteger accepts exactly its grammar", text);
    check(value == *integer, "readInteger gives the value", text);
  } catch (const ConversionError& error) {
    check(!integer.has_value(), "readInteger accepts exactly its grammar", text);
    check(error.what() == conversionMessage(text, "integer"),
          "the conversion error has the exact message form", error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  readersOnText(text);
  // The integer and the value come from the end of the same bytes.
  FuzzedDataProvider bytes(data, size);
  integerForms(bytes);
  amountRoundTrip(bytes);
  return 0;
}
