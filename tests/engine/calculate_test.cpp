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

}  // namespace
}  // namespace payroll
