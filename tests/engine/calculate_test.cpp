#include "engine/calculate.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/numbers.hpp"
#include "expect_error.hpp"
#include "row_name.hpp"

namespace payroll {
namespace {

using test::PrintTo;

constexpr Status Single = status::Single;
constexpr Status Married = status::Married;
constexpr Period Weekly = period::Weekly;
constexpr Period BiWeekly = period::BiWeekly;
constexpr Period SemiMonthly = period::SemiMonthly;

// Result boxes start with these texts so that a row can show which ones were written.
const std::array<std::string, 4> Previous{"prev W", "prev S", "prev M", "prev N"};

struct CalculateRow {
  const char* name;
  std::string gross;       // Edit1
  std::string other;       // Edit6
  std::string dependents;  // Edit7
  Status status;
  Period period;
  std::string rate;                    // SSRate
  CalcOutcome outcome;                 // when no error is raised
  std::string error;                   // the ConversionError message, or empty
  std::array<std::string, 4> results;  // Edit2..Edit5 afterwards
};

CalculatorFields startFields(const CalculatorFields& inputs) {
  CalculatorFields fields = inputs;
  fields.Edit2 = Previous[0];
  fields.Edit3 = Previous[1];
  fields.Edit4 = Previous[2];
  fields.Edit5 = Previous[3];
  return fields;
}

class CalculateTest : public testing::TestWithParam<CalculateRow> {};

// Every row checks all the fields afterwards, so an input text or selection that changed
// fails as well as a wrong result.
TEST_P(CalculateTest, WritesTheResultTexts) {
  const CalculateRow& row = GetParam();
  CalculatorFields inputs;
  inputs.Edit1 = row.gross;
  inputs.Edit6 = row.other;
  inputs.Edit7 = row.dependents;
  inputs.status = row.status;
  inputs.period = row.period;
  CalculatorFields fields = startFields(inputs);

  if (row.error.empty()) {
    EXPECT_EQ(Calculate(fields, row.rate), row.outcome);
  } else {
    test::expectError<ConversionError>([&] { return Calculate(fields, row.rate); }, row.error);
  }

  CalculatorFields expected = inputs;
  expected.Edit2 = row.results[0];
  expected.Edit3 = row.results[1];
  expected.Edit4 = row.results[2];
  expected.Edit5 = row.results[3];
  EXPECT_EQ(fields, expected) << "got " << fields.Edit2 << "|" << fields.Edit3 << "|"
                              << fields.Edit4 << "|" << fields.Edit5;
}

constexpr CalcOutcome Done = CalcOutcome::Done;
constexpr CalcOutcome GrossInvalid = CalcOutcome::GrossInvalid;
constexpr CalcOutcome OtherInvalid = CalcOutcome::OtherInvalid;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Payrolls, CalculateTest, testing::Values(
    // The four results written.
    CalculateRow{"single weekly",                          "500",    "0",   "0",  Single,  Weekly,      "6.2", Done, "", {"-59.50", "-31.00", " -7.25", "402.25"}},
    CalculateRow{"withholding below the floor shows zero", "100",    "0",   "1",  Single,  Weekly,      "6.2", Done, "", {"  0.00", " -6.20", " -1.45", " 92.35"}},
    CalculateRow{"single bi-weekly",                       "900",    "0",   "2",  Single,  BiWeekly,    "6.2", Done, "", {"-57.86", "-55.80", "-13.05", "773.29"}},
    CalculateRow{"married bi-weekly",                      "900",    "0",   "2",  Married, BiWeekly,    "6.2", Done, "", {"-26.24", "-55.80", "-13.05", "804.91"}},
    CalculateRow{"single semi-monthly",                    "600",    "0",   "0",  Single,  SemiMonthly, "6.2", Done, "", {"-56.40", "-37.20", " -8.70", "497.70"}},
    CalculateRow{"other/misc lowers the net only",         "834.56", "-50", "2",  Married, BiWeekly,    "6.2", Done, "", {"-19.70", "-51.74", "-12.10", "701.02"}},
    // 413.83, a cent below the sum of the displayed amounts.
    CalculateRow{"net takes the deductions unrounded",     "500.07", "0",   "1",  Single,  Weekly,      "6.2", Done, "", {"-47.98", "-31.00", " -7.25", "413.83"}},
    CalculateRow{"zero rate shows zero without minus",     "500",    "0",   "0",  Single,  Weekly,      "0.0", Done, "", {"-59.50", "  0.00", " -7.25", "433.25"}},
    // 299 - 76.9 as a double allowance lies just below 222.10.
    CalculateRow{"wage just below 222.10",                 "299.00", "0",   "1",  Single,  Weekly,      "6.2", Done, "", {"-17.81", "-18.54", " -4.34", "258.32"}},
    CalculateRow{"wage of 222.10",                         "222.10", "0",   "0",  Single,  Weekly,      "6.2", Done, "", {"-17.82", "-13.77", " -3.22", "187.29"}},
    CalculateRow{"leading blanks in the gross",            "   500", "0",   "0",  Single,  Weekly,      "6.2", Done, "", {"-59.50", "-31.00", " -7.25", "402.25"}},
    CalculateRow{"hexadecimal dependents",                 "1000",   "0",   "$A", Single,  Weekly,      "6.2", Done, "", {"-19.15", "-62.00", "-14.50", "904.35"}},
    CalculateRow{"negative dependents add an allowance",   "100",    "0",   "-1", Single,  Weekly,      "6.2", Done, "", {"-13.29", " -6.20", " -1.45", " 79.06"}},
    CalculateRow{"lone full stop is zero in both readers", ".",      "0",   "0",  Single,  Weekly,      "6.2", Done, "", {"  0.00", "  0.00", "  0.00", "  0.00"}},
    // Refused inputs leave every result box as it was: a gross or other/misc text that fails
    // the check (a warning), a dependents text that cannot be read (an error).
    CalculateRow{"thousands comma in the gross",            "1,000", "0", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   Previous},
    CalculateRow{"trailing blank in the gross",             "500 ",  "0", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   Previous},
    CalculateRow{"empty gross",                             "",      "0", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   Previous},
    CalculateRow{"letters in the gross",                    "abc",   "0", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   Previous},
    CalculateRow{"gross is checked before other/misc",      "abc",   "x", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   Previous},
    CalculateRow{"invalid other/misc",                      "500",   "x", "0",   Single, Weekly, "6.2", OtherInvalid, "",                                   Previous},
    CalculateRow{"other/misc is checked before dependents", "500",   "x", "two", Single, Weekly, "6.2", OtherInvalid, "",                                   Previous},
    CalculateRow{"empty dependents",                        "500",   "0", "",    Single, Weekly, "6.2", Done,         "'' is not a valid integer value",    Previous},
    CalculateRow{"word as dependents",                      "500",   "0", "two", Single, Weekly, "6.2", Done,         "'two' is not a valid integer value", Previous},
    // The read-back and rate step: the new withholding stays, the rest keep their texts.
    CalculateRow{"gross e5 passes the check but fails the read-back", "e5",     "0",  "0", Single, Weekly,      "6.2", Done, "'e5' is not a valid floating point value",     {"  0.00", "prev S", "prev M", "prev N"}},
    CalculateRow{"other/misc e5 fails the read-back",                 "500",    "e5", "0", Single, Weekly,      "6.2", Done, "'e5' is not a valid floating point value",     {"-59.50", "prev S", "prev M", "prev N"}},
    CalculateRow{"withholding too large to read back",                "1e4932", "0",  "0", Single, SemiMonthly, "6.2", Done, "'  -INF' is not a valid floating point value", {"  -INF", "prev S", "prev M", "prev N"}},
    CalculateRow{"empty rate",                                        "500",    "0",  "0", Single, Weekly,      "",    Done, "'' is not a valid floating point value",       {"-59.50", "prev S", "prev M", "prev N"}},
    CalculateRow{"rate with a comma",                                 "500",    "0",  "0", Single, Weekly,      "6,2", Done, "'6,2' is not a valid floating point value",    {"-59.50", "prev S", "prev M", "prev N"}}
), test::RowName{});
// clang-format on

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

}  // namespace
}  // namespace payroll
