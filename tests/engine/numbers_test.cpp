/*
 * Checks the engine's number texts against tables of rows. strictAmount is the check that either
 * returns an optional value or rejects the text; readFloat and readInteger throw ConversionError
 * with the text quoted; amountText gives the padded cents form; and significantText gives 18
 * significant digits. Each TEST_P takes its rows from INSTANTIATE_TEST_SUITE_P, and test::RowName
 * turns each row's name into the test name. The rows cover halfway rounding, the edges of the
 * extended format, blanks, signs, exponent forms and texts that must fail.
 */
#include "engine/numbers.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/decimal_conversion.hpp"
#include "expect_error.hpp"
#include "row_name.hpp"

namespace payroll {
namespace {

using test::PrintTo;

using Limits = std::numeric_limits<Extended>;

// A text and the value the check must give, or nothing when the check must fail.
struct StrictRow {
  const char* name;
  std::string text;
  // nullopt means strictAmount must reject the text.
  std::optional<Extended> value;
};

class StrictAmountTest : public testing::TestWithParam<StrictRow> {};

TEST_P(StrictAmountTest, ChecksAndConverts) {
  const StrictRow& row = GetParam();
  const std::optional<Extended> value = strictAmount(row.text);
  // Acceptance must agree first, and only then are the values compared.
  ASSERT_EQ(value.has_value(), row.value.has_value());
  if (value) {
    EXPECT_EQ(*value, *row.value);
    // == counts -0 and +0 as equal, so the sign bit is compared on its own; the negative underflow
    // row depends on this.
    EXPECT_EQ(signbit(*value), signbit(*row.value));
  }
}

// Leading blanks are allowed, but trailing ones and tabs are not, and a lone full stop or "e5"
// passes as zero. The ulp of 1 is 2^-63, so 1 + 2^-64 is an exact tie that goes to even, 1, and
// one more digit pushes it up to 1 + epsilon. 1.83e-4951 is above half the smallest subnormal and
// rounds up to it, while 1.8e-4951 is below half and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrictAmountTest,
    testing::Values(
        StrictRow{"whole number", "500", 500}, StrictRow{"leading blanks", "   500", 500},
        StrictRow{"plus sign", "+12.5", 12.5_x}, StrictRow{"minus sign", "-50", -50},
        StrictRow{"no digits before the full stop", ".5", 0.5_x},
        StrictRow{"no digits after the full stop", "5.", 5},
        StrictRow{"lone full stop is zero", ".", 0}, StrictRow{"exponent alone is zero", "e5", 0},
        StrictRow{"signed exponent", "1.5E+2", 150}, StrictRow{"negative exponent", "25e-1", 2.5_x},
        StrictRow{"nearest extended to a decimal", "222.10", 222.10_x},
        StrictRow{"exact halfway rounds to even",
                  "1.0000000000000000000542101086242752217003726400434970855712890625", 1},
        StrictRow{"just past halfway rounds up",
                  "1.00000000000000000005421010862427522170037264004349708557128906251",
                  1 + Limits::epsilon()},
        StrictRow{"largest extended value", "1.18973149535723176502e4932", Limits::max()},
        StrictRow{"subnormal", "1e-4940", 1e-4940_x},
        StrictRow{"smallest subnormal", "3.6451995318824746025e-4951", Limits::denorm_min()},
        StrictRow{"over half the smallest subnormal", "1.83e-4951", Limits::denorm_min()},
        StrictRow{"under half the smallest subnormal", "1.8e-4951", 0},
        StrictRow{"underflow to zero", "1e-99999", 0},
        StrictRow{"negative underflow keeps the sign", "-1e-99999", -0.0_x},
        StrictRow{"overflow fails", "1e5000", std::nullopt},
        StrictRow{"just past the largest value fails", "1.1897314953572317651e4932", std::nullopt},
        StrictRow{"empty", "", std::nullopt}, StrictRow{"blanks only", "   ", std::nullopt},
        StrictRow{"lone plus", "+", std::nullopt}, StrictRow{"lone minus", "-", std::nullopt},
        StrictRow{"trailing blank", "500 ", std::nullopt},
        StrictRow{"blank after the sign", "- 5", std::nullopt},
        StrictRow{"thousands comma", "1,000", std::nullopt},
        StrictRow{"decimal comma", "12,5", std::nullopt},
        StrictRow{"leading tab", "\t5", std::nullopt},
        StrictRow{"trailing tab", "5\t", std::nullopt}, StrictRow{"letters", "abc", std::nullopt},
        StrictRow{"letter after digits", "5a", std::nullopt},
        StrictRow{"exponent without digits", "1e", std::nullopt},
        StrictRow{"exponent sign without digits", "1e+", std::nullopt},
        StrictRow{"lone exponent letter", "e", std::nullopt},
        StrictRow{"two full stops", "1.2.3", std::nullopt},
        StrictRow{"two signs", "+-5", std::nullopt}, StrictRow{"hexadecimal", "0x10", std::nullopt},
        StrictRow{"infinity", "inf", std::nullopt}, StrictRow{"not a number", "nan", std::nullopt}),
    test::RowName{});

// A value, or the message of the ConversionError (empty when a value is expected).
struct ReadFloatRow {
  const char* name;
  std::string text;
  // Ignored when error is set.
  Extended value;
  std::string error;
};

class ReadFloatTest : public testing::TestWithParam<ReadFloatRow> {};

TEST_P(ReadFloatTest, ReadsOrRaises) {
  const ReadFloatRow& row = GetParam();
  // An empty error means the text must read successfully.
  if (row.error.empty()) {
    EXPECT_EQ(readFloat(row.text), row.value);
    return;
  }
  test::expectError<ConversionError>([&] { return readFloat(row.text); }, row.error);
}

// Unlike strictAmount, readFloat trims trailing blanks, reads "1e" and "1E+" as 1 and underflow as
// zero, but rejects "e5", commas, tabs and the words INF and NAN. The message quotes the text
// exactly as given, blanks and tab included.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadFloatTest,
    testing::Values(
        ReadFloatRow{"rate text", "6.2", 6.2_x, ""},
        ReadFloatRow{"leading and trailing blanks", "  6.2  ", 6.2_x, ""},
        ReadFloatRow{"displayed amount", " -59.50", -59.5_x, ""},
        ReadFloatRow{"sign and full stop first", "+.5", 0.5_x, ""},
        ReadFloatRow{"full stop last", "-5.", -5, ""},
        ReadFloatRow{"lone full stop is zero", ".", 0, ""},
        ReadFloatRow{"exponent letter without digits", "1e", 1, ""},
        ReadFloatRow{"exponent sign without digits", "1E+", 1, ""},
        ReadFloatRow{"exponent form of a large amount", "-1.5E20", -1.5e20_x, ""},
        ReadFloatRow{"underflow reads as zero", "1e-99999", 0, ""},
        ReadFloatRow{"empty", "", 0, "'' is not a valid floating point value"},
        ReadFloatRow{"blanks only", "   ", 0, "'   ' is not a valid floating point value"},
        ReadFloatRow{"exponent without mantissa", "e5", 0,
                     "'e5' is not a valid floating point value"},
        ReadFloatRow{"decimal comma", "6,2", 0, "'6,2' is not a valid floating point value"},
        ReadFloatRow{"text kept as it stood", " 1,000 ", 0,
                     "' 1,000 ' is not a valid floating point value"},
        ReadFloatRow{"lone sign", "+", 0, "'+' is not a valid floating point value"},
        ReadFloatRow{"blank inside", "1 e5", 0, "'1 e5' is not a valid floating point value"},
        ReadFloatRow{"leading tab", "\t1", 0, "'\t1' is not a valid floating point value"},
        ReadFloatRow{"two full stops", "1.2.3", 0, "'1.2.3' is not a valid floating point value"},
        ReadFloatRow{"infinity text", "  -INF", 0, "'  -INF' is not a valid floating point value"},
        ReadFloatRow{"not a number text", "NAN", 0, "'NAN' is not a valid floating point value"},
        ReadFloatRow{"overflow", "1e99999", 0, "'1e99999' is not a valid floating point value"}),
    test::RowName{});

struct ReadIntegerRow {
  const char* name;
  std::string text;
  std::int32_t value;
  std::string error;
};

class ReadIntegerTest : public testing::TestWithParam<ReadIntegerRow> {};

TEST_P(ReadIntegerTest, ReadsOrRaises) {
  const ReadIntegerRow& row = GetParam();
  // As with readFloat, an empty error means a value is expected and the value field is used only
  // then.
  if (row.error.empty()) {
    EXPECT_EQ(readInteger(row.text), row.value);
    return;
  }
  test::expectError<ConversionError>([&] { return readInteger(row.text); }, row.error);
}

// Short names for the 32-bit limits that the rows use.
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// Decimal texts must fit in 32 signed bits. Hexadecimal after $, x, X or 0x takes at most eight
// digits and is read as a bit pattern, so $FFFFFFFF is -1 and $80000000 is the minimum. A leading
// zero counts toward the eight, which is why 0x0FFFFFFFF fails, and any sign before a hex prefix
// fails too.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadIntegerTest,
    testing::Values(
        ReadIntegerRow{"zero", "0", 0, ""}, ReadIntegerRow{"leading blanks", "  42", 42, ""},
        ReadIntegerRow{"plus sign", "+7", 7, ""}, ReadIntegerRow{"minus sign", "-1", -1, ""},
        ReadIntegerRow{"leading zeros", "007", 7, ""},
        ReadIntegerRow{"largest", "2147483647", Int32Max, ""},
        ReadIntegerRow{"smallest", "-2147483648", Int32Min, ""},
        ReadIntegerRow{"dollar hexadecimal", "$A", 10, ""},
        ReadIntegerRow{"lower case hexadecimal", "$a", 10, ""},
        ReadIntegerRow{"x hexadecimal", "xff", 255, ""},
        ReadIntegerRow{"capital X hexadecimal", "XFF", 255, ""},
        ReadIntegerRow{"0x hexadecimal", "0x10", 16, ""},
        ReadIntegerRow{"0X hexadecimal", "0X7FFFFFFF", Int32Max, ""},
        ReadIntegerRow{"eight hex digits are a bit pattern", "$FFFFFFFF", -1, ""},
        ReadIntegerRow{"sign bit pattern", "$80000000", Int32Min, ""},
        ReadIntegerRow{"hexadecimal after blanks", " $1F", 31, ""},
        ReadIntegerRow{"eight hex digits with leading zeros", "$0000001F", 31, ""},
        ReadIntegerRow{"empty", "", 0, "'' is not a valid integer value"},
        ReadIntegerRow{"blanks only", "  ", 0, "'  ' is not a valid integer value"},
        ReadIntegerRow{"word", "two", 0, "'two' is not a valid integer value"},
        ReadIntegerRow{"one past the largest", "2147483648", 0,
                       "'2147483648' is not a valid integer value"},
        ReadIntegerRow{"one below the smallest", "-2147483649", 0,
                       "'-2147483649' is not a valid integer value"},
        ReadIntegerRow{"far too many digits", "99999999999999999999999", 0,
                       "'99999999999999999999999' is not a valid integer value"},
        ReadIntegerRow{"nine hex digits", "$100000000", 0,
                       "'$100000000' is not a valid integer value"},
        ReadIntegerRow{"nine hex digits with a leading zero", "0x0FFFFFFFF", 0,
                       "'0x0FFFFFFFF' is not a valid integer value"},
        ReadIntegerRow{"trailing blank", "5 ", 0, "'5 ' is not a valid integer value"},
        ReadIntegerRow{"leading tab", "\t5", 0, "'\t5' is not a valid integer value"},
        ReadIntegerRow{"blank after the sign", "- 5", 0, "'- 5' is not a valid integer value"},
        ReadIntegerRow{"lone sign", "+", 0, "'+' is not a valid integer value"},
        ReadIntegerRow{"signed hexadecimal", "-$A", 0, "'-$A' is not a valid integer value"},
        ReadIntegerRow{"plus before 0x", "+0x1", 0, "'+0x1' is not a valid integer value"},
        ReadIntegerRow{"dollar without digits", "$", 0, "'$' is not a valid integer value"},
        ReadIntegerRow{"0x without digits", "0x", 0, "'0x' is not a valid integer value"},
        ReadIntegerRow{"not a hex digit", "$G", 0, "'$G' is not a valid integer value"},
        ReadIntegerRow{"decimal fraction", "1.0", 0, "'1.0' is not a valid integer value"},
        ReadIntegerRow{"exponent", "1e3", 0, "'1e3' is not a valid integer value"}),
    test::RowName{});

struct AmountRow {
  const char* name;
  // One row type serves both the amountText suite and the significantText suite.
  Extended value;
  std::string text;
};

class AmountTextTest : public testing::TestWithParam<AmountRow> {};

TEST_P(AmountTextTest, Formats) {
  EXPECT_EQ(amountText(GetParam().value), GetParam().text);
}

// amountText first rounds to 18 significant digits, then rounds to cents half away from zero, pads
// on the left to six characters and drops the minus from anything that rounds to zero. For
// example, -999.995 gives -1000.00 with no padding. From 10^18 up it switches to an exponent form
// without trailing zeros. Infinities and NaNs become words padded the same way, and a NaN loses
// its sign.
INSTANTIATE_TEST_SUITE_P(
    Values, AmountTextTest,
    testing::Values(
        AmountRow{"zero after two blanks", 0, "  0.00"},
        AmountRow{"negative zero has no minus", -0.0_x, "  0.00"},
        AmountRow{"rounding to zero drops the minus", -0.004_x, "  0.00"},
        AmountRow{"tiny value", 1e-30_x, "  0.00"},
        AmountRow{"half a cent rounds away from zero", -0.005_x, " -0.01"},
        AmountRow{"exact binary half rounds away from zero", 0.125_x, "  0.13"},
        // 2.675_x lies just below 2.675; its 18 significant digits are 2.67500000000000000.
        AmountRow{"eighteen digits first then cents", 2.675_x, "  2.68"},
        AmountRow{"carry into a new digit", -999.995_x, "-1000.00"},
        AmountRow{"one blank before a short negative", -6.2_x, " -6.20"},
        AmountRow{"six characters unpadded", -59.5_x, "-59.50"},
        AmountRow{"longer texts are not cut", 1234567.891_x, "1234567.89"},
        AmountRow{"largest below ten to the eighteen", 999999999999999936.0_x,
                  "999999999999999936.00"},
        AmountRow{"ten to the eighteen in exponent form", 1e18_x, "  1E18"},
        AmountRow{"negative exponent form", -1e18_x, " -1E18"},
        AmountRow{"exponent form without trailing zeros", 1.5e20_x, "1.5E20"},
        AmountRow{"largest extended value", Limits::max(), "1.18973149535723177E4932"},
        AmountRow{"infinity", Limits::infinity(), "   INF"},
        AmountRow{"negative infinity", -Limits::infinity(), "  -INF"},
        AmountRow{"not a number", Limits::quiet_NaN(), "   NAN"},
        AmountRow{"negative not a number", -Limits::quiet_NaN(), "   NAN"}),
    test::RowName{});

// The worksheet's 18 significant digits. 76.9 as a double is 76.900000000000005684...;
// 0.15_x is 0.15000000000000000000136 (the 19th digit and beyond drop); 2.675_x lies just
// below 2.675 and rounds back to it.
class SignificantTextTest : public testing::TestWithParam<AmountRow> {};

TEST_P(SignificantTextTest, Formats) {
  EXPECT_EQ(significantText(GetParam().value), GetParam().text);
}

// The same 18 digits as in amountText, with no padding, no trailing zeros and no bare point. Large
// values stay plain digits, as 1e20 shows, and infinity uses the amount text's word.
INSTANTIATE_TEST_SUITE_P(
    Values, SignificantTextTest,
    testing::Values(AmountRow{"zero", 0, "0"}, AmountRow{"negative zero", -0.0_x, "0"},
                    AmountRow{"the double of 76.9", Extended(76.9), "76.9000000000000057"},
                    AmountRow{"a rate without its binary tail", 0.15_x, "0.15"},
                    AmountRow{"eighteen digits then trailing zeros dropped", 2.675_x, "2.675"},
                    AmountRow{"a whole number has no point", 222.0_x, "222"},
                    AmountRow{"a negative value", -7.251015_x, "-7.251015"},
                    AmountRow{"below one", 0.0000012_x, "0.0000012"},
                    AmountRow{"past eighteen digits", 1e20_x, "100000000000000000000"},
                    AmountRow{"infinity as in the amount text", -Limits::infinity(), "-INF"}),
    test::RowName{});

}  // namespace

// A text read from the settings file may hold NUL bytes; the message keeps every one.
TEST(ConversionErrorMessage, KeepsTheWholeTextAfterANul) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL and the text after it inside the std::string; a plain char literal
  // would end at the NUL.
  const std::string rate = "6.2\0 by law"s;
  // The expected message is also built with the s suffix, so the comparison covers the bytes after
  // the NUL.
  test::expectError<ConversionError>([&] { return readFloat(rate); },
                                     "'6.2\0 by law' is not a valid floating point value"s);
}

}  // namespace payroll
