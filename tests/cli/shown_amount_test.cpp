/*
 * Tests the conversion of amounts as a sheet shows them into plain text, the reasons given when an
 * amount is refused, and a form-only check of the strict grammar. The first suite passes each
 * shown text through plainAmount and, when it is accepted, reads both its output and the expected
 * text with strictAmount and compares the values. The second suite maps a text and an
 * AmountReading to the message amountRefusal returns, where an empty message means the text is
 * read. The last test checks that strictAmountForm and strictAmount agree on a list of edge texts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/shown_amount.hpp"
#include "engine/decimal_reader.hpp"
#include "engine/extended.hpp"
#include "row_name.hpp"

namespace payroll {
namespace {

using test::PrintTo;

// One table row: the text as the sheet shows it, the decimal mark it is read with, and the plain
// text expected back.
struct ShownCase {
  const char* name;
  const char* shown;
  char decimal;
  const char* plain;  // nullptr: refused
};

class PlainAmount : public testing::TestWithParam<ShownCase> {};

// Each form a sheet shows becomes the plain text that the strict check reads as the
// plain amount's value; and the forms that stay refused.
TEST_P(PlainAmount, GivesThePlainFormOrRefuses) {
  const ShownCase& c = GetParam();
  // The output starts out non-empty, so the EXPECT_EQ below proves plainAmount replaces its
  // contents rather than appending; a refused row prints whatever was left in it.
  std::string plain = "left over";
  const bool read = plainAmount(c.shown, c.decimal, plain);
  // For refused rows only the false return is required; what plain holds afterwards is shown but
  // not checked.
  if (c.plain == nullptr) {
    EXPECT_FALSE(read) << plain;
    return;
  }
  ASSERT_TRUE(read);
  EXPECT_EQ(plain, c.plain);
  // Matching the bytes is not enough: both texts must also pass the strict check and give equal
  // values. For the "." and "e5" rows this means strictAmount has to accept those texts as they
  // stand.
  const std::optional<Extended> value = strictAmount(plain);
  const std::optional<Extended> expected = strictAmount(c.plain);
  ASSERT_TRUE(value.has_value());
  ASSERT_TRUE(expected.has_value());
  EXPECT_TRUE(*value == *expected);
}

// Worked examples from the rows: "-$1,250.00" read with '.' loses the dollar and the comma to give
// "-1250.00"; "(50.00)" becomes "-50.00"; "1.250" read with ',' treats the full stop as grouping
// and gives "1250", while the same digits with '.' would not be grouped.
INSTANTIATE_TEST_SUITE_P(
    Forms, PlainAmount,
    testing::Values(
        ShownCase{"a plain amount is given back as it stands", "  834.56", '.', "  834.56"},
        ShownCase{"a lone full stop stays as the strict check reads it", ".", '.', "."},
        ShownCase{"a bare exponent stays too", "e5", '.', "e5"},
        ShownCase{"thousands in groups of three", "1,250.00", '.', "1250.00"},
        ShownCase{"millions", "12,345,678.9", '.', "12345678.9"},
        ShownCase{"a leading dollar", "$900.00", '.', "900.00"},
        ShownCase{"a dollar and a minus either way round", "-$1,250.00", '.', "-1250.00"},
        ShownCase{"a minus after the dollar", "$-50", '.', "-50"},
        ShownCase{"the Unicode minus",
                  "\xE2\x88\x92"
                  "50.00",
                  '.', "-50.00"},
        ShownCase{"accounting parentheses", "(50.00)", '.', "-50.00"},
        ShownCase{"parentheses with a dollar and blanks", " $ ( 1,250.00 ) ", '.', "-1250.00"},
        ShownCase{"a trailing blank", "500 ", '.', "500"},
        ShownCase{"tabs and no-break spaces around",
                  "\t\xC2\xA0"
                  "500\xC2\xA0",
                  '.', "500"},
        ShownCase{"a plus sign", "+1,000", '.', "+1000"},
        ShownCase{"an exponent after grouped digits", "1,250.5E+2", '.', "1250.5e+2"},
        ShownCase{"German thousands and decimal comma", "1.250,00", ',', "1250.00"},
        ShownCase{"a decimal comma alone", "834,56", ',', "834.56"},
        ShownCase{"French thousands after a space", "1 250,00", ',', "1250.00"},
        ShownCase{"French thousands after a narrow no-break space",
                  "1\xE2\x80\xAF"
                  "250,00",
                  ',', "1250.00"},
        ShownCase{"a negative German amount", "-1.250,00", ',', "-1250.00"},
        ShownCase{"a full stop is a thousands separator with a decimal comma", "1.250", ',',
                  "1250"},
        ShownCase{"a group of two is refused", "1,25.00", '.', nullptr},
        ShownCase{"a group of four is refused", "1,2500", '.', nullptr},
        ShownCase{"four digits before a separator are refused", "1250,000", '.', nullptr},
        ShownCase{"a leading separator is refused", ",250", '.', nullptr},
        ShownCase{"two kinds of separator are refused", "1.250 000,00", ',', nullptr},
        ShownCase{"a decimal comma with the full stop as mark is refused", "834,56", '.', nullptr},
        ShownCase{"a decimal point with the comma as mark is refused", "834.56", ',', nullptr},
        ShownCase{"two signs are refused", "--5", '.', nullptr},
        ShownCase{"a sign inside parentheses is refused", "(-50.00)", '.', nullptr},
        ShownCase{"an unclosed parenthesis is refused", "(50.00", '.', nullptr},
        ShownCase{"two dollars are refused", "$$5", '.', nullptr},
        ShownCase{"a dollar alone is refused", "$", '.', nullptr},
        ShownCase{"a trailing minus is refused", "50.00-", '.', nullptr},
        ShownCase{"an empty text is refused", "", '.', nullptr},
        ShownCase{"blanks alone are refused", "   ", '.', nullptr},
        ShownCase{"a blank inside the digits is refused", "1 250.00", '.', nullptr},
        ShownCase{"another currency is refused",
                  "\xE2\x82\xAC"
                  "5",
                  '.', nullptr},
        ShownCase{"letters are refused", "12abc", '.', nullptr}),
    test::RowName{});

// One row for amountRefusal: the cell text, the reading it is checked under, and the exact message
// expected.
struct RefusalCase {
  const char* name;
  const char* text;
  AmountReading reading;
  const char* reason;  // "": the text is read
};

class AmountRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(AmountRefusal, SaysWhy) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(amountRefusal(c.text, c.reading), c.reason);
}

// Strict is value-initialised; Shown and ShownComma set the first member to true and the decimal
// mark to '.' or ',', matching the marks named in the expected messages.
constexpr AmountReading Strict{};
constexpr AmountReading Shown{true, '.'};
constexpr AmountReading ShownComma{true, ','};

// Under Strict, a form that a shown reading would accept is refused with the option that reads it;
// under a shown reading, only the decimal mark is suggested. For example, "834,56" under Strict
// points to "--amounts shown --decimal ,", but under Shown it points only to "--decimal ,". An
// overflow is refused as out of range under either reading.
INSTANTIATE_TEST_SUITE_P(
    Reasons, AmountRefusal,
    testing::Values(
        RefusalCase{"a thousands separator", "1,250.00", Strict,
                    "'1,250.00' has a thousands separator (--amounts shown reads it)"},
        RefusalCase{"a currency sign", "$900.00", Strict,
                    "'$900.00' has a currency sign (--amounts shown reads it)"},
        RefusalCase{"the Unicode minus",
                    "\xE2\x88\x92"
                    "50.00",
                    Strict,
                    "'\xE2\x88\x92"
                    "50.00' has the Unicode minus sign (--amounts shown reads it)"},
        RefusalCase{"parentheses", "(50.00)", Strict,
                    "'(50.00)' is a negative in parentheses (--amounts shown reads it)"},
        RefusalCase{"a trailing blank", "500 ", Strict,
                    "'500 ' has a trailing blank (--amounts shown reads it)"},
        RefusalCase{"a tab", "\t500", Strict, "'\t500' has a tab (--amounts shown reads it)"},
        RefusalCase{"a decimal comma", "834,56", Strict,
                    "'834,56' has a decimal comma (--amounts shown --decimal , reads it)"},
        RefusalCase{"a German amount", "1.250,00", Strict,
                    "'1.250,00' has a decimal comma (--amounts shown --decimal , reads it)"},
        RefusalCase{"an empty cell", "", Strict, "the cell is empty"},
        RefusalCase{"blanks only", "  ", Shown, "'  ' holds only blanks"},
        RefusalCase{"letters", "abc", Strict, "'abc' is not a number"},
        RefusalCase{"an overflow", "1e99999", Strict, "'1e99999' is out of range"},
        RefusalCase{"a plain amount is read", "  834.56", Strict, ""},
        RefusalCase{"a shown amount is read when asked", "(1,250.00)", Shown, ""},
        RefusalCase{"a decimal comma without --decimal", "834,56", Shown,
                    "'834,56' has a decimal comma (--decimal , reads it)"},
        RefusalCase{"a decimal point with --decimal ,", "834.56", ShownComma,
                    "'834.56' has a decimal point (--decimal . reads it)"},
        RefusalCase{"groups not of three", "1,25,000.00", Shown,
                    "'1,25,000.00' has a thousands separator outside groups of three"},
        RefusalCase{"another currency",
                    "\xE2\x82\xAC"
                    "1.250,00",
                    ShownComma,
                    "'\xE2\x82\xAC"
                    "1.250,00' has a currency sign other than $"},
        RefusalCase{"a shown overflow", "1,000e99999", Shown, "'1,000e99999' is out of range"}),
    test::RowName{});

// The strict grammar as the engine's check has it, on texts around every rule's edge.
TEST(StrictAmountForm, AgreesWithTheStrictCheck) {
  // The texts sit at each rule's edge: a sign, point or exponent with no digits, digits on one
  // side of the point only, leading and trailing blanks or tabs, a comma, a hex prefix, doubled
  // points or signs, both exponent letters, and a long run of digits.
  for (const char* text :
       {"",    " ",   "+",     "-",   ".",    "5.", ".5",   "e5",
        "+e5", "e",   "5e",    "5e+", "5e+1", " 5", "5 ",   "5,0",
        "\t5", "0x5", "1.2.3", "--5", "5E-3", "E5", "+.e1", "12345678901234567890.5"}) {
    // The text is quoted in the failure message so that empty and blank-only inputs can be told
    // apart.
    EXPECT_EQ(strictAmountForm(text), strictAmount(text).has_value()) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace payroll
