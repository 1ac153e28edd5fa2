// The 128-bit integer of two 64-bit halves. Where the compiler has a built-in 128-bit type
// (64-bit processors), every operation is compared with it over operands chosen to reach
// each carry, borrow and correction step; everywhere (32-bit processors too) the results
// are checked against identities and known values that need no reference type.

#include "engine/uint128.hpp"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace payroll {

// Failures show the two halves in hex.
std::ostream& operator<<(std::ostream& out, UInt128 value) {
  char text[40];
  std::snprintf(text, sizeof text, "0x%016llx'%016llx",
                static_cast<unsigned long long>(value.high()),
                static_cast<unsigned long long>(value.low()));
  return out << text;
}

namespace {

constexpr std::uint64_t Ones = ~std::uint64_t{0};

// The same operations at compile time: the _x literals and the decimal fast path need them.
static_assert(multiply64(Ones, Ones) == UInt128::fromHalves(Ones - 1, 1));
static_assert(divide(UInt128::fromHalves(1, 0), 3).quotient == 0x5555'5555'5555'5555u);
static_assert(divide(UInt128::fromHalves(1, 0), 3).remainder == 1);
static_assert(((UInt128{1} << 127) >> 127) == 1);
static_assert(UInt128{0} - 1 == UInt128::fromHalves(Ones, Ones));
static_assert(countlZero128(UInt128{1}) == 127 && countlZero128(UInt128{0}) == 128);

// 64-bit halves that reach the edges of each step: carries out of either half, the 32-bit
// columns of the product, divisors just above and below a power of two (where the
// estimated quotient digit is too large), and random numbers of every length.
std::vector<std::uint64_t> edgeHalves() {
  std::vector<std::uint64_t> halves = {0,
                                       1,
                                       2,
                                       3,
                                       5,
                                       10,
                                       0x7FFF'FFFF,
                                       0xFFFF'FFFF,
                                       0x1'0000'0000,
                                       0x1'0000'0001,
                                       0x8000'0000'0000'0000,
                                       0x8000'0000'0000'0001,
                                       0x8000'0000'FFFF'FFFF,
                                       0xFFFF'FFFF'0000'0000,
                                       0xFFFF'FFFF'0000'0001,
                                       0xFFFF'FFFF'FFFF'FFFE,
                                       Ones,
                                       7'450'580'596'923'828'125,  // 5^27
                                       1'000'000'000'000'000'000};
  std::mt19937_64 random(128);
  for (int length = 1; length <= 64; ++length) {
    halves.push_back(random() >> (64 - length));
    halves.push_back(Ones >> (64 - length));
  }
  return halves;
}

std::uint64_t randomHalf(std::mt19937_64& random) {
  const std::uint64_t bits = random();
  switch (random() % 4) {
    case 0:
      return bits >> (random() % 64);
    case 1:
      return bits | 0xFFFF'FFFF'0000'0000u;  // a high 32-bit digit of all ones
    default:
      return bits;
  }
}

TEST(UInt128, ProductsAndQuotientsSatisfyTheirIdentities) {
  std::mt19937_64 random(2015);
  const std::vector<std::uint64_t> halves = edgeHalves();
  auto check = [](UInt128 dividend, std::uint64_t divisor) {
    const UInt128Division division = divide(dividend, divisor);
    ASSERT_LT(division.remainder, divisor) << dividend << " / " << divisor;
    ASSERT_EQ(division.quotient * divisor + division.remainder, dividend)
        << dividend << " / " << divisor;
    ASSERT_EQ(dividend / divisor, division.quotient);
    ASSERT_EQ(dividend % divisor, division.remainder);
  };
  for (std::uint64_t high : halves) {
    for (std::uint64_t low : halves) {
      const UInt128 product = multiply64(high, low);
      if (low != 0) {
        // The exact product divided by one factor gives the other, with nothing left.
        ASSERT_EQ(divide(product, low).quotient, high) << high << " * " << low;
        ASSERT_EQ(divide(product, low).remainder, 0u) << high << " * " << low;
      }
      for (std::uint64_t divisor : halves) {
        if (divisor != 0) check(UInt128::fromHalves(high, low), divisor);
        if (HasFatalFailure()) return;
      }
    }
  }
  for (int i = 0; i < 200'000; ++i) {
    const std::uint64_t high = randomHalf(random);
    const std::uint64_t low = randomHalf(random);
    const std::uint64_t divisor = randomHalf(random) | 1;
    check(UInt128::fromHalves(high, low), divisor);
    // The largest quotient digits: a dividend just below divisor * 2^64.
    check(UInt128::fromHalves(divisor - 1, low), divisor);
    if (HasFatalFailure()) return;
  }
}

TEST(UInt128, KnownValues) {
  // 10^38, the largest power of ten below 2^128, from nineteen multiplications by ten.
  UInt128 power = 1;
  for (int i = 0; i < 38; ++i) power *= 10;
  EXPECT_EQ(power, UInt128::fromHalves(0x4B3B'4CA8'5A86'C47Au, 0x098A'2240'0000'0000u));
  // And back again by division, the remainders all zero.
  for (int i = 0; i < 38; ++i) {
    ASSERT_EQ(power % 10, 0u);
    power /= 10;
  }
  EXPECT_EQ(power, UInt128{1});
  EXPECT_EQ(UInt128::fromHalves(0, Ones) + 1, UInt128::fromHalves(1, 0)) << "carry";
  EXPECT_EQ(UInt128::fromHalves(1, 0) - 1, UInt128::fromHalves(0, Ones)) << "borrow";
  EXPECT_EQ(UInt128::fromHalves(0x0123'4567'89AB'CDEFu, 0xFEDC'BA98'7654'3210u) << 4,
            UInt128::fromHalves(0x1234'5678'9ABC'DEFFu, 0xEDCB'A987'6543'2100u));
  EXPECT_EQ(UInt128::fromHalves(0x0123'4567'89AB'CDEFu, 0xFEDC'BA98'7654'3210u) >> 68,
            UInt128{0x0012'3456'789A'BCDEu});
  EXPECT_LT(UInt128::fromHalves(0, Ones), UInt128::fromHalves(1, 0)) << "the high half decides";
  EXPECT_EQ(static_cast<std::uint32_t>(UInt128::fromHalves(1, 0x1'2345'6789u)), 0x2345'6789u);
}

#ifdef __SIZEOF_INT128__

__extension__ using Builtin = unsigned __int128;

Builtin builtin(UInt128 value) {
  return (Builtin{value.high()} << 64) | value.low();
}

::testing::AssertionResult same(Builtin expected, UInt128 actual) {
  if (builtin(actual) == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "built-in "
         << UInt128::fromHalves(static_cast<std::uint64_t>(expected >> 64),
                                static_cast<std::uint64_t>(expected))
         << ", halves " << actual;
}

void compareWithBuiltin(UInt128 a, UInt128 b, std::uint64_t divisor, int shift) {
  const Builtin x = builtin(a);
  const Builtin y = builtin(b);
  ASSERT_TRUE(same(x + y, a + b)) << a << " + " << b;
  ASSERT_TRUE(same(x - y, a - b)) << a << " - " << b;
  ASSERT_TRUE(same(x * y, a * b)) << a << " * " << b;
  ASSERT_TRUE(same(Builtin{a.low()} * b.low(), multiply64(a.low(), b.low())));
  ASSERT_TRUE(same(x & y, a & b));
  ASSERT_TRUE(same(x | y, a | b));
  ASSERT_TRUE(same(x << shift, a << shift)) << a << " << " << shift;
  ASSERT_TRUE(same(x >> shift, a >> shift)) << a << " >> " << shift;
  ASSERT_EQ(x < y, a < b) << a << " < " << b;
  ASSERT_EQ(x == y, a == b) << a << " == " << b;
  if (divisor != 0) {
    const UInt128Division division = divide(a, divisor);
    ASSERT_TRUE(same(x / divisor, division.quotient)) << a << " / " << divisor;
    ASSERT_EQ(static_cast<std::uint64_t>(x % divisor), division.remainder) << a << " % " << divisor;
  }
  int zeros = 0;
  for (Builtin v = x; zeros < 128 && (v >> 127) == 0; v <<= 1) ++zeros;
  ASSERT_EQ(countlZero128(a), zeros) << a;
}

TEST(UInt128, EveryOperationAsTheBuiltinType) {
  const std::vector<std::uint64_t> halves = edgeHalves();
  std::mt19937_64 random(64);
  for (std::uint64_t high : halves) {
    for (std::uint64_t low : halves) {
      const UInt128 a = UInt128::fromHalves(high, low);
      for (std::uint64_t divisor : halves) {
        const UInt128 b = UInt128::fromHalves(low, divisor);
        compareWithBuiltin(a, b, divisor, static_cast<int>(divisor % 128));
        if (HasFatalFailure()) return;
      }
    }
  }
  for (int i = 0; i < 1'000'000; ++i) {
    const UInt128 a = UInt128::fromHalves(randomHalf(random), randomHalf(random));
    const UInt128 b = UInt128::fromHalves(randomHalf(random), randomHalf(random));
    const std::uint64_t divisor = randomHalf(random);
    compareWithBuiltin(a, b, divisor, static_cast<int>(random() % 128));
    if (HasFatalFailure()) return;
  }
}

#endif

}  // namespace
}  // namespace payroll
