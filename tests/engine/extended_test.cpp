// The engine's extended type against the x87 hardware, on x86-64 and i386 where long double
// is that format: every operation, comparison and conversion over operands that matter to the
// payroll (table bounds, bases and rates, half-cent ties) and at the edges of the format
// (subnormals, overflow, the largest values, infinities, NaNs), plus seeded random ones.
// Elsewhere only the checks that need no hardware reference run.

#include "engine/extended.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/decimal_conversion.hpp"
#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64
// The same 80 bits as the x87 holds them, shared with the differential fuzz targets.
#include "fuzz/hardware_extended.hpp"
#endif

namespace payroll {
namespace {

using Limits = std::numeric_limits<Extended>;

// Bits of values whose encoding is known, so that every processor checks the same thing.
TEST(ExtendedBits, KnownEncodings) {
  // Sign and exponent share one 16-bit field with a biased exponent, and the significand keeps its
  // integer bit explicit, so 1 is exponent 0x3FFF with only the top significand bit set.
  EXPECT_EQ(Extended(1).signExponent(), 0x3FFF);
  EXPECT_EQ(Extended(1).significand(), 0x8000000000000000u);
  // The exponent 0x3FFB is four below that of 1, which places 0.1 between 1/16 and 1/8; the
  // literal must give the same rounded significand as the hardware would.
  const Extended tenth = 0.1_x;
  EXPECT_EQ(tenth.signExponent(), 0x3FFB);
  EXPECT_EQ(tenth.significand(), 0xCCCCCCCCCCCCCCCDu);
  // Division rounds 1/3 to nearest: the bits beyond the 64th continue 1010..., which is more than
  // half, so the last A becomes B.
  const Extended third = Extended(1) / Extended(3);
  EXPECT_EQ(third.signExponent(), 0x3FFD);
  EXPECT_EQ(third.significand(), 0xAAAAAAAAAAAAAAABu);
  // The double 76.9 widened exactly: its 53 bits, then zeros.
  const Extended allowance = Extended(76.9);
  // 0x4005 is six above the bias, which places 76.9 between 64 and 128; widening a double only
  // appends zeros, so the last 11 significand bits are clear.
  EXPECT_EQ(allowance.signExponent(), 0x4005);
  EXPECT_EQ(allowance.significand(), 0x99CCCCCCCCCCD000u);
  EXPECT_EQ(static_cast<double>(allowance), 76.9);
  // max + max overflows to infinity, whose exponent field is all ones.
  EXPECT_EQ((Limits::max() + Limits::max()).signExponent(), 0x7FFF);
  EXPECT_TRUE((Limits::denorm_min() / Extended(2)).isZero()) << "a tie rounds to even: zero";
  EXPECT_EQ((Limits::denorm_min() * Extended(1.5)).significand(), 2u) << "1.5 steps round to 2";
  // inf - inf has no value, so the result must be a NaN rather than zero.
  EXPECT_TRUE((Limits::infinity() - Limits::infinity()).isNan());
  EXPECT_EQ((Extended(5) - Extended(5)).signExponent(), 0) << "x - x is +0";
}

// The fast path of each conversion against its big-number path, on any processor.
TEST(ExtendedConversions, FastPathsAgreeWithTheExactPaths) {
  // A fixed seed draws the same numbers on every run, so a failure repeats.
  std::mt19937_64 random(20150101);
  for (int i = 0; i < 20000; ++i) {
    // to_string gives at most 19 digits with no leading zero except for 0 itself; the resize then
    // keeps a random prefix of at least one digit.
    std::string digits = std::to_string(random() % 10'000'000'000'000'000'000u);
    digits.resize(1 + static_cast<std::size_t>(random() % digits.size()));
    // A random sign, integer digits only, an empty fraction, and a decimal exponent from -30 to
    // 29.
    const DecimalNumber number{(random() & 1) != 0, digits, "",
                               static_cast<std::int64_t>(random() % 60) - 30};
    // The two paths must produce identical bits, not merely close values.
    const auto fast = toExtended(number);
    const auto exact = toExtendedExact(number);
    ASSERT_TRUE(fast && exact);
    ASSERT_EQ(fast->signExponent(), exact->signExponent()) << digits << "e" << number.exponent;
    ASSERT_EQ(fast->significand(), exact->significand()) << digits << "e" << number.exponent;

    // Exponents run from 70 below 1's to 69 above it, and with the integer bit set the value is a
    // positive normal number.
    const Extended value = Extended::fromBits(
        static_cast<std::uint16_t>(0x3FFF - 70 + random() % 140), random() | Extended::IntegerBit);
    // The 18-digit decimal form is checked the same way: the quick path must match the exact one
    // in both digits and exponent.
    const Decimal18 quick = toDecimal18(value);
    const Decimal18 slow = toDecimal18Exact(value);
    ASSERT_EQ(quick.digits, slow.digits) << value;
    ASSERT_EQ(quick.exponent, slow.exponent) << value;
  }
}

#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64

using fuzz::hardware;
// Converts through the shared fuzz helper, so the 80 bits the hardware produced become the engine
// value unchanged.
Extended fromHardware(long double value) {
  return fuzz::engineValue(value);
}

// The operand pool: the payroll's own constants, half-cent ties and the format's edges.
std::vector<Extended> interestingOperands() {
  // The values are held as long double so that the hardware's own literal rounding defines each
  // one; the casts from double add the double-rounded 76.9 and 333.3 beside their long double
  // forms.
  std::vector<long double> values = {0.0L,
                                     -0.0L,
                                     1,
                                     -1,
                                     2,
                                     100,
                                     0.5L,
                                     3,
                                     10,
                                     1e-9L,
                                     -0.0145L,
                                     0.062L,
                                     6.2L,
                                     76.9L,
                                     333.3L,
                                     0.10L,
                                     0.15L,
                                     0.25L,
                                     0.28L,
                                     0.33L,
                                     0.35L,
                                     0.396L,
                                     static_cast<long double>(76.9),
                                     static_cast<long double>(333.3)};
  // Every bound and base of the four tables.
  for (long double v :
       {44.0L,    222.0L,   764.0L,   1789.0L,  3685.0L,  7958.0L,  7990.0L,  165.0L,   520.0L,
        1606.0L,  3073.0L,  4597.0L,  8079.0L,  9105.0L,  192.0L,   960.0L,   3313.0L,  7754.0L,
        15967.0L, 34483.0L, 34625.0L, 717.0L,   2254.0L,  6958.0L,  13317.0L, 19921.0L, 35008.0L,
        39454.0L, 17.80L,   99.10L,   355.35L,  886.23L,  2296.32L, 2307.52L, 35.50L,   198.40L,
        565.15L,  991.87L,  2140.93L, 2500.03L, 76.80L,   429.75L,  1540.00L, 3839.64L, 9949.92L,
        9999.62L, 153.70L,  859.30L,  2449.05L, 4298.17L, 9276.88L, 10832.98L}) {
    values.push_back(v);
  }
  // Half cents and their neighbours.
  for (long double v : {0.005L, 0.015L, 0.125L, 2.675L, 1.005L, 999.995L, 12345.675L}) {
    values.push_back(v);
    // Each tie is added together with its nearest representable neighbours below and above,
    // because cent rounding flips between them.
    values.push_back(std::nextafterl(v, 0));
    values.push_back(std::nextafterl(v, HUGE_VALL));
  }
  const long double max = std::numeric_limits<long double>::max();
  const long double minNormal = std::numeric_limits<long double>::min();
  const long double denormMin = std::numeric_limits<long double>::denorm_min();
  // Each edge value is added with both signs, and HUGE_VALL stands for infinity.
  for (long double v : {max, std::nextafterl(max, 0), max / 2, std::sqrt(max), minNormal,
                        std::nextafterl(minNormal, 0), denormMin, denormMin * 3, minNormal / 3,
                        std::sqrt(minNormal), std::numeric_limits<long double>::epsilon(),
                        1 + std::numeric_limits<long double>::epsilon(), HUGE_VALL}) {
    values.push_back(v);
    values.push_back(-v);
  }
  std::vector<Extended> operands;
  for (long double v : values) {
    operands.push_back(fromHardware(v));
  }
  // NaNs are built directly in engine form: quiet NaNs of both signs, a quiet NaN with a payload,
  // and a negative NaN whose quiet bit is clear. sameBits compares their bits as well.
  operands.push_back(Limits::quiet_NaN());
  operands.push_back(-Limits::quiet_NaN());
  operands.push_back(Extended::fromBits(0x7FFF, 0xC000000000001234u));
  operands.push_back(Extended::fromBits(0xFFFF, 0x8000000000000001u));  // signalling
  return operands;
}

// A canonical encoding of any kind: normal numbers over the whole exponent range and
// around 1, subnormals, zeros, infinities and NaNs.
Extended randomOperand(std::mt19937_64& random) {
  // The significand bits and the sign are drawn before the case is chosen, so every case uses the
  // first two draws the same way.
  const std::uint64_t bits = random();
  const bool negative = (random() & 1) != 0;
  const auto sign = static_cast<std::uint16_t>(negative ? 0x8000 : 0);
  // The cases from 5 to 7 all reach the default, so about three eighths of the operands lie near
  // 1.
  switch (random() % 8) {
    case 0:
      // The exponent field stays below 0x7FFF, so this case never makes an infinity or a NaN.
      return Extended::fromBits(static_cast<std::uint16_t>(sign | (random() % 0x7FFF)),
                                bits | Extended::IntegerBit);
    case 1:
      return Extended::fromBits(sign, bits & ~Extended::IntegerBit);  // subnormal or zero
    case 2:
      // Exponents within 80 of the smallest normal (1) or the largest finite (0x7FFE), so that
      // results underflow and overflow.
      return Extended::fromBits(
          static_cast<std::uint16_t>(
              sign | (random() % 2 == 0 ? 1 + random() % 80 : 0x7FFE - random() % 80)),
          bits | Extended::IntegerBit);
    case 3:
      // Short significands, as payroll amounts have, so that sums and differences cancel.
      return Extended::fromBits(static_cast<std::uint16_t>(sign | (0x3FFF + random() % 24)),
                                (bits & 0xFFFFFF0000000000u) | Extended::IntegerBit);
    case 4:
      // One time in four this gives an infinity, or a NaN when the shifted random bits are
      // nonzero; otherwise it gives a signed zero.
      return random() % 4 == 0
                 ? Extended::fromBits(static_cast<std::uint16_t>(sign | 0x7FFF),
                                      Extended::IntegerBit | (random() % 2 == 0 ? 0 : bits >> 1))
                 : Extended::fromBits(sign, 0);
    default:
      // Exponents within 40 of 1's give ordinary magnitudes.
      return Extended::fromBits(static_cast<std::uint16_t>(sign | (0x3FFF - 40 + random() % 80)),
                                bits | Extended::IntegerBit);
  }
}

::testing::AssertionResult sameBits(Extended expected, Extended actual) {
  // The raw fields are compared rather than values, so +0 and -0 differ, and so do NaNs with
  // different payloads.
  if (expected.signExponent() == actual.signExponent() &&
      expected.significand() == actual.significand()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "hardware " << expected << ", engine " << actual;
}

// The arithmetic results must match the hardware bit for bit, while comparisons only need the same
// truth value, which covers NaN, unordered with everything.
void checkOperations(Extended a, Extended b) {
  // hardware gives back a long double holding the same 80 bits as the engine value.
  const long double x = hardware(a);
  const long double y = hardware(b);
  ASSERT_TRUE(sameBits(fromHardware(x + y), a + b)) << a << " + " << b;
  ASSERT_TRUE(sameBits(fromHardware(x - y), a - b)) << a << " - " << b;
  ASSERT_TRUE(sameBits(fromHardware(x * y), a * b)) << a << " * " << b;
  ASSERT_TRUE(sameBits(fromHardware(x / y), a / b)) << a << " / " << b;
  ASSERT_EQ(x < y, a < b) << a << " < " << b;
  ASSERT_EQ(x <= y, a <= b) << a << " <= " << b;
  ASSERT_EQ(x == y, a == b) << a << " == " << b;
  ASSERT_EQ(x > y, a > b) << a << " > " << b;
  ASSERT_EQ(x != y, a != b) << a << " != " << b;
}

TEST(ExtendedAgainstHardware, EveryPairOfInterestingOperands) {
  const std::vector<Extended> operands = interestingOperands();
  // Every ordered pair is tried, so both operand orders and each operand against itself are
  // checked.
  for (Extended a : operands) {
    for (Extended b : operands) {
      checkOperations(a, b);
      // A fatal ASSERT inside checkOperations only returns from that function, so the loop stops
      // here after the first failure instead of flooding the log.
      if (HasFatalFailure()) return;
    }
    // Negation must flip the sign bit and nothing else, NaNs included.
    ASSERT_TRUE(sameBits(fromHardware(-hardware(a)), -a));
  }
}

TEST(ExtendedAgainstHardware, SeededRandomOperands) {
  std::mt19937_64 random(4932);
  for (int i = 0; i < 300000; ++i) {
    checkOperations(randomOperand(random), randomOperand(random));
    if (HasFatalFailure()) return;
  }
}

TEST(ExtendedAgainstHardware, DoublesWidenAndNarrow) {
  std::mt19937_64 random(1074);
  for (int i = 0; i < 200000; ++i) {
    double d = 0;
    std::uint64_t bits = random();
    // The mask keeps the sign and the 52 fraction bits and clears the exponent, which gives
    // subnormal doubles or zeros.
    if (i % 4 == 0) bits &= 0x800FFFFFFFFFFFFFu;  // subnormal doubles
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isnan(d)) {
      ASSERT_TRUE(sameBits(fromHardware(static_cast<long double>(d)), Extended(d))) << d;
    }
    const Extended e = randomOperand(random);
    // Narrowing is compared with memcmp so that the sign of zero counts; when the hardware gives a
    // NaN, the engine only needs to give some NaN.
    const double narrowed = static_cast<double>(e);
    const double expected = static_cast<double>(hardware(e));
    if (std::isnan(expected)) {
      ASSERT_TRUE(std::isnan(narrowed)) << e;
    } else {
      ASSERT_EQ(std::memcmp(&narrowed, &expected, sizeof d), 0) << e << " gave " << narrowed;
    }
    // Any 64-bit signed integer, including those beyond 2^53, which the 64-bit significand still
    // holds exactly.
    const auto n = static_cast<std::int64_t>(random());
    ASSERT_TRUE(sameBits(fromHardware(static_cast<long double>(n)), Extended(n))) << n;
  }
}

// Decimal texts of every length against glibc's strtold (correctly rounded; the test
// process keeps the C locale), and the 18 digits against its "%.17Le".
TEST(ExtendedAgainstHardware, DecimalConversions) {
  std::mt19937_64 random(18);
  for (int i = 0; i < 20000; ++i) {
    // One text in ten has up to 400 digits, far past a fast path; the others have up to 25.
    const int length = 1 + static_cast<int>(random() % (i % 10 == 0 ? 400 : 25));
    std::string integer;
    for (int j = 0; j < length; ++j) {
      integer += static_cast<char>('0' + random() % 10);
    }
    // The full stop may fall before all the digits or after all of them; an empty integer part is
    // written as 0 in the text but passed empty to toExtended.
    const std::size_t point = random() % (integer.size() + 1);
    const std::string fraction = integer.substr(point);
    integer.resize(point);
    // Usually a small exponent. Every 29th text spans the whole range, and every 31st lands within
    // 10 of the overflow or underflow edge, with the low edge lowered by the digit count.
    std::int64_t exponent = static_cast<std::int64_t>(random() % 60) - 30;
    if (i % 29 == 0) exponent = static_cast<std::int64_t>(random() % 9900) - 4950;
    if (i % 31 == 0)
      exponent = (random() % 2 == 0 ? 4932 : -4951 - length) +
                 static_cast<std::int64_t>(random() % 20) - 10;
    const std::string text =
        (integer.empty() ? "0" : integer) + "." + fraction + "e" + std::to_string(exponent);
    const long double expected = std::strtold(text.c_str(), nullptr);
    const std::optional<Extended> value =
        toExtended(DecimalNumber{false, integer, fraction, exponent});
    // strtold gives infinity on overflow, where toExtended must return no value.
    if (std::isinf(expected)) {
      ASSERT_FALSE(value.has_value()) << text;
    } else {
      ASSERT_TRUE(value.has_value()) << text;
      ASSERT_TRUE(sameBits(fromHardware(expected), *value)) << text;
    }
  }
  for (int i = 0; i < 40000; ++i) {
    Extended value = randomOperand(random);
    // Only finite values have an 18-digit decimal form to compare.
    if (!value.isFinite()) continue;
    if (i % 3 == 0) {
      // Near a half cent, where the two roundings of the amount text decide.
      const long double halfCent =
          (static_cast<long double>(static_cast<std::int64_t>(random() % 100'000'000'000)) + 0.5L) /
          100;
      // The operand is a half cent plus k times 2^-80, for k from -4 to 4, so it straddles the tie
      // on both sides.
      value = fromHardware(halfCent) + Extended::fromBits(0x3FFF - 80, Extended::IntegerBit) *
                                           Extended(static_cast<int>(random() % 9) - 4);
    }
    char printed[64];
    // %.17Le prints one digit, the point and 17 more, which makes 18 significant digits and an
    // exponent of at least two digits.
    std::snprintf(printed, sizeof printed, "%.17Le", hardware(value));
    const Decimal18 decimal = toDecimal18(value);
    std::string digits = std::to_string(decimal.digits);
    // The text is rebuilt in the same shape; a nonzero value is taken to have all 18 digits, and
    // zero's single digit gets 17 zeros of padding.
    std::string mine = (decimal.negative ? "-" : "") + digits.substr(0, 1) + "." +
                       (decimal.digits == 0 ? std::string(17, '0') : digits.substr(1));
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "e%+03d", decimal.exponent);
    mine += exponentText;
    ASSERT_EQ(mine, printed) << value;
  }
}

#endif

}  // namespace
}  // namespace payroll
