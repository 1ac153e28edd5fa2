#include "engine/calculate.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "engine/numbers.hpp"
#include "expect_error.hpp"
#include "known_cases.hpp"
#include "row_name.hpp"

namespace payroll {
namespace {

using test::PrintTo;

// Result boxes start with these texts so that a row can show which ones were written.
const std::array<std::string, 4> Previous{"prev W", "prev S", "prev M", "prev N"};

CalculatorFields inputsOf(const test::KnownCase& row) {
  CalculatorFields inputs;
  inputs.Edit1 = row.gross;
  inputs.Edit6 = row.other;
  inputs.Edit7 = row.dependents;
  inputs.status = row.status;
  inputs.period = row.period;
  return inputs;
}

CalculatorFields startFields(const CalculatorFields& inputs) {
  CalculatorFields fields = inputs;
  fields.Edit2 = Previous[0];
  fields.Edit3 = Previous[1];
  fields.Edit4 = Previous[2];
  fields.Edit5 = Previous[3];
  return fields;
}

std::array<std::string*, 4> resultBoxes(CalculatorFields& fields) {
  return {&fields.Edit2, &fields.Edit3, &fields.Edit4, &fields.Edit5};
}

// Calculates the row in the given form; returns the fields afterwards and the fields the
// row expects (a result it says nothing of taken as it came out).
std::pair<CalculatorFields, CalculatorFields> calculateRow(const test::KnownCase& row,
                                                           AmountForm form) {
  const CalculatorFields inputs = inputsOf(row);
  CalculatorFields fields = startFields(inputs);
  if (std::string_view(row.error).empty()) {
    EXPECT_EQ(Calculate(fields, row.rate, form), row.outcome);
  } else {
    test::expectError<ConversionError>([&] { return Calculate(fields, row.rate, form); },
                                       row.error);
  }
  CalculatorFields expected = inputs;
  const auto got = resultBoxes(fields);
  const auto wanted = resultBoxes(expected);
  for (std::size_t i = 0; i < 4; ++i) {
    const char* result = row.results[i];
    *wanted[i] = result == nullptr ? *got[i] : result == test::Kept ? Previous[i] : result;
  }
  return {fields, expected};
}

class CalculateTest : public testing::TestWithParam<test::KnownCase> {};

// Every row checks all the fields afterwards, so an input text or selection that changed
// fails as well as a wrong result.
TEST_P(CalculateTest, WritesTheResultTexts) {
  const auto [fields, expected] = calculateRow(GetParam(), AmountForm::Aligned);
  EXPECT_EQ(fields, expected) << "got " << fields.Edit2 << "|" << fields.Edit3 << "|"
                              << fields.Edit4 << "|" << fields.Edit5;
}

// The plain form is the same texts without their leading blanks, with the same messages
// (a read-back failure names the withholding as the window shows it).
TEST_P(CalculateTest, WritesThePlainFormOnRequest) {
  auto [fields, expected] = calculateRow(GetParam(), AmountForm::Plain);
  for (std::string* box : resultBoxes(expected)) {
    if (!box->starts_with("prev")) box->erase(0, box->find_first_not_of(' '));
  }
  EXPECT_EQ(fields, expected) << "got " << fields.Edit2 << "|" << fields.Edit3 << "|"
                              << fields.Edit4 << "|" << fields.Edit5;
}

INSTANTIATE_TEST_SUITE_P(Payrolls, CalculateTest, testing::ValuesIn(test::KnownCases),
                         test::RowName{});

constexpr Status Single = status::Single;
constexpr Period Weekly = period::Weekly;

// Cents that only the extended format with the two-step rounding gives. Each row also
// computes the same deduction in plain doubles with ordinary (correct) rounding to cents
// and shows that it gives another text, so the row really tells the two apart.
struct ExtendedOnlyRow {
  const char* name;
  std::string gross;
  bool medicare;  // the Medicare box, else Social Security at 6.2
  std::string extended;
  std::string plainDouble;
};

class ExtendedOnlyTest : public testing::TestWithParam<ExtendedOnlyRow> {};

TEST_P(ExtendedOnlyTest, DiffersFromPlainDouble) {
  const ExtendedOnlyRow& row = GetParam();
  CalculatorFields fields;
  fields.Edit1 = row.gross;
  fields.Edit6 = "0";
  fields.Edit7 = "1";
  fields.status = Single;
  fields.period = Weekly;
  ASSERT_EQ(Calculate(fields, "6.2"), CalcOutcome::Done);
  EXPECT_EQ(row.medicare ? fields.Edit4 : fields.Edit3, row.extended);

  double gross = 0;
  std::from_chars(row.gross.data(), row.gross.data() + row.gross.size(), gross);
  const double deduction = row.medicare ? -0.0145 * gross : (-(6.2 / 100)) * gross;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, deduction, std::chars_format::fixed, 2);
  EXPECT_EQ(std::string(text, end.ptr), row.plainDouble);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cents, ExtendedOnlyTest, testing::Values(
    ExtendedOnlyRow{"Medicare on 30",            "30.00",  true,  " -0.44", "-0.43"},
    ExtendedOnlyRow{"Medicare on 110",           "110.00", true,  " -1.60", "-1.59"},
    ExtendedOnlyRow{"Social Security on 112.50", "112.50", false, " -6.98", "-6.97"}
), test::RowName{});
// clang-format on

// --- A pay of the year: the wage bases from the wages paid earlier (Y) ---------------------

// Single, 0 dependents, Social Security at 6.2 %, other/misc 0. Worked by hand:
// - weekly 3000 is taxed in the bracket over 1789: (3000 - 1789) * 0.28 + 355.35 = 694.43;
//   Medicare 0.0145 * 3000 = 43.50;
// - semi-monthly 90000 is doubled to 180000 on the monthly table's top bracket:
//   (180000 - 34625) * 0.396 + 9999.62 = 67568.12, halved 33784.06; Medicare 1305.00;
// - net = gross + S + M + W (+ A).
struct YearRow {
  const char* name;
  const char* gross;
  Period period;
  const char* ytd;       // the text of Y; nullptr for none
  const char* futaRate;  // percent; empty for 0.6
  // withholding, social security, medicare, net, ss wages, additional medicare ("none"
  // when there is no A), futa
  std::array<const char*, 7> expected;
};

class YearTest : public testing::TestWithParam<YearRow> {};

TEST_P(YearTest, AppliesTheWageBasesFromTheYearToDate) {
  const YearRow& row = GetParam();
  CalculatorFields fields;
  fields.Edit1 = row.gross;
  fields.Edit6 = "0";
  fields.Edit7 = "0";
  fields.status = status::Single;
  fields.period = row.period;
  PayYear year;
  if (row.ytd != nullptr) year.ytdText = row.ytd;
  year.futaRate = row.futaRate;
  PayFigures figures;
  ASSERT_EQ(Calculate(fields, "6.2", AmountForm::Plain, year, figures), CalcOutcome::Done);
  const std::array<std::string, 7> got{
      fields.Edit2,
      fields.Edit3,
      fields.Edit4,
      fields.Edit5,
      amountText(figures.ssWages, AmountForm::Plain),
      figures.additionalMedicare ? amountText(*figures.additionalMedicare, AmountForm::Plain)
                                 : "none",
      amountText(figures.futa, AmountForm::Plain)};
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], row.expected[i]) << "figure " << i;
  // The texts are those of the figures: nothing is computed twice.
  EXPECT_EQ(amountText(figures.net, AmountForm::Plain), fields.Edit5);
  EXPECT_EQ(amountText(figures.socialSecurity, AmountForm::Plain), fields.Edit3);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Year, YearTest, testing::Values(
    // T = min(3000, 118500 - 117000) = 1500, S = -0.062 * 1500; FUTA: 7000 - Y < 0, none.
    // Net 3000 - 93 - 43.50 - 694.43.
    YearRow{"weekly pay reaching the wage base",  "3000",  period::Weekly, "117000", "", {"-694.43", "-93.00", "-43.50", "2169.07", "1500.00", "none", "0.00"}},
    // T = min(3000, max(0, 0)) = 0: no Social Security, shown without a minus.
    YearRow{"weekly pay past the wage base",      "3000",  period::Weekly, "118500", "", {"-694.43", "0.00", "-43.50", "2262.07", "0.00", "none", "0.00"}},
    // E = 3000 - (200000 - 199000) = 2000, A = -0.009 * 2000; net 3000 - 43.50 - 694.43 - 18.
    YearRow{"Additional Medicare past 200,000",   "3000",  period::Weekly, "199000", "", {"-694.43", "0.00", "-43.50", "2244.07", "0.00", "-18.00", "0.00"}},
    // E = 3000 - max(200000 - 250000, 0) = 3000: A on the whole pay, -27.00.
    YearRow{"Additional Medicare on a whole pay", "3000",  period::Weekly, "250000", "", {"-694.43", "0.00", "-43.50", "2235.07", "0.00", "-27.00", "0.00"}},
    // E = 200000 - 200000 = 0: not over 0, no A.
    YearRow{"wages reaching 200,000 exactly",     "3000",  period::Weekly, "197000", "", {"-694.43", "0.00", "-43.50", "2262.07", "0.00", "none", "0.00"}},
    // A correction of -500 below the floor: no tax; T = min(-500, 1500) = -500, so S and M
    // give back 31.00 and 7.25; E = -500 - 83000 < 0. Net -500 + 31 + 7.25. FUTA gives
    // back too: min(-500, max(7000 - 117000, 0)) = -500, -0.006 * -500 = 3.00.
    YearRow{"negative gross correction",          "-500",  period::Weekly, "117000", "", {"0.00", "31.00", "7.25", "-461.75", "-500.00", "none", "3.00"}},
    // T = min(90000, 118500 - 115000) = 3500, S = -217.00; E = 90000 - 85000 = 5000,
    // A = -45.00. Net 90000 - 217 - 1305 - 33784.06 - 45.
    YearRow{"semi-monthly pay across both bounds", "90000", period::SemiMonthly, "115000", "", {"-33784.06", "-217.00", "-1305.00", "54648.94", "3500.00", "-45.00", "0.00"}},
    // FUTA: min(3000, 7000 - 5000) = 2000 at 0.6 % = -12.00, at 2.1 % = -42.00.
    YearRow{"FUTA up to its wage base",           "3000",  period::Weekly, "5000",   "",    {"-694.43", "-186.00", "-43.50", "2076.07", "3000.00", "none", "-12.00"}},
    YearRow{"FUTA at a reduced credit",           "3000",  period::Weekly, "5000",   "2.1", {"-694.43", "-186.00", "-43.50", "2076.07", "3000.00", "none", "-42.00"}},
    // No Y: no wage base applies, as in the window; FUTA on the whole gross, 0.006 * 3000.
    YearRow{"no year to date",                    "3000",  period::Weekly, nullptr,  "",    {"-694.43", "-186.00", "-43.50", "2076.07", "3000.00", "none", "-18.00"}}
), test::RowName{});
// clang-format on

// The year-to-date text is checked as the gross is, after the gross and other/misc; a
// text that passes the check but not the ordinary reading fails with its conversion error
// after the withholding is written.
TEST(YearTest, TheYearToDateTextIsCheckedAfterTheOtherAmounts) {
  CalculatorFields fields;
  fields.Edit1 = "500";
  fields.Edit6 = "0";
  fields.Edit7 = "0";
  fields.status = status::Single;
  fields.period = period::Weekly;
  PayFigures figures;
  PayYear year;
  year.ytdText = "1,000";
  EXPECT_EQ(Calculate(fields, "6.2", AmountForm::Plain, year, figures),
            CalcOutcome::YearToDateInvalid);
  EXPECT_EQ(warningText(CalcOutcome::YearToDateInvalid), "Error in YTD Gross");
  EXPECT_EQ(fields.Edit2, "");
  fields.Edit1 = "abc";
  EXPECT_EQ(Calculate(fields, "6.2", AmountForm::Plain, year, figures), CalcOutcome::GrossInvalid);
  fields.Edit1 = "500";
  year.ytdText = "e5";
  test::expectError<ConversionError>(
      [&] { return Calculate(fields, "6.2", AmountForm::Plain, year, figures); },
      "'e5' is not a valid floating point value");
  EXPECT_EQ(fields.Edit2, "-59.50");
  EXPECT_EQ(fields.Edit3, "");
}

}  // namespace
}  // namespace payroll
