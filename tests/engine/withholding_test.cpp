/*
 * Tests CalcWithholding with rows of pay, allowance count, status, period and expected tax, each
 * checked by one parameterized test. Three suites feed it rows: the edges of every weekly and
 * monthly bracket, published worked cases (including extreme allowance counts), and one pay of
 * 2000 sent through every status and period to show which table and which adjustment was chosen.
 * Compile-time checks make sure status and period cannot be swapped with each other or replaced by
 * plain integers.
 */
#include "engine/withholding.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <gtest/gtest.h>

#include "engine/decimal_conversion.hpp"
#include "row_name.hpp"

namespace payroll {
namespace {

using test::PrintTo;

// Short aliases keep each row on one or two lines.
constexpr Status Single = status::Single;
constexpr Status Married = status::Married;
// With NoStatus the rows expect the married monthly table whatever the period, yet semi-monthly
// still doubles the pay and halves the tax: 2000 gives 207.80 there, but 128.30 for weekly,
// bi-weekly or monthly.
constexpr Status NoStatus = status::None;
constexpr Period Weekly = period::Weekly;
// The rows expect bi-weekly pay to go through the weekly table at half and the tax to be doubled.
// For 2000 single: 1000 weekly, 99.10 + 0.25 × (1000 − 764) = 158.10, doubled to 316.20.
constexpr Period BiWeekly = period::BiWeekly;
// Semi-monthly pay goes through the monthly table doubled and the tax is halved. For 2000 single:
// 4000 monthly, 429.75 + 0.25 × (4000 − 3313) = 601.50, halved to 300.75.
constexpr Period SemiMonthly = period::SemiMonthly;
constexpr Period Monthly = period::Monthly;
// With NoPeriod, either status gets the married monthly table on the pay as given, so 2000 gives
// 0.10 × (2000 − 717) = 128.30.
constexpr Period NoPeriod = period::None;

// Status and period are types of their own: swapped, or given as plain indexes, the call
// does not compile.
static_assert(
    std::is_invocable_v<decltype(CalcWithholding), Extended, std::int32_t, Status, Period>);
// Swapping status and period must fail, so neither type converts to the other.
static_assert(
    !std::is_invocable_v<decltype(CalcWithholding), Extended, std::int32_t, Period, Status>);
// Plain int32_t values must not convert into a Status or a Period.
static_assert(!std::is_invocable_v<decltype(CalcWithholding), Extended, std::int32_t, std::int32_t,
                                   std::int32_t>);
// Moving status into the allowance slot must fail as well: a Status does not pass as the allowance
// count, and an integer does not pass as a Status.
static_assert(
    !std::is_invocable_v<decltype(CalcWithholding), Extended, Status, std::int32_t, Period>);

// Expected taxes are worked out by hand from the published tables. `tolerance` 0 means the
// result must be exactly the given value: on a bound the wage minus the bound is zero, so
// the tax is the bracket's base literal itself.
struct WithholdingRow {
  const char* name;
  // The pay for one period, before the period adjustment moves it to the weekly or monthly table.
  Extended pay;
  // Any int32_t value, including negative ones and both extremes; the rows expect each allowance
  // to lower the wage, and a negative count to raise it.
  std::int32_t allowances;
  Status status;
  Period period;
  // The expected tax for the whole period, after any doubling or halving.
  Extended tax;
  // Absolute tolerance, compared in double. Most rows keep the default; zero selects exact
  // equality.
  double tolerance = 1e-9;
};

// The fixture adds no state of its own; each INSTANTIATE_TEST_SUITE_P below supplies rows.
class CalcWithholdingTest : public testing::TestWithParam<WithholdingRow> {};

TEST_P(CalcWithholdingTest, GivesTheTableTax) {
  const WithholdingRow& row = GetParam();
  // The arguments are given in the order the static_asserts above require.
  const Extended tax = CalcWithholding(row.pay, row.allowances, row.status, row.period);
  // Rows expecting zero, and rows whose wage sits on a bound, use tolerance 0 so that no rounding
  // is hidden.
  if (row.tolerance == 0) {
    EXPECT_EQ(tax, row.tax);
  } else {
    // Both sides become doubles, so the tolerance must exceed the double's spacing at the tax. At
    // 65396030225.4352, between 2^35 and 2^36, that spacing is 2^-17 (about 7.6e-6), so that row
    // uses 1e-3 rather than 1e-9.
    EXPECT_NEAR(static_cast<double>(tax), static_cast<double>(row.tax), row.tolerance);
  }
  // This is checked on every row, including the exact zero results below the floor and at the
  // largest allowance count.
  EXPECT_FALSE(signbit(tax)) << "the tax is never negative, not even a negative zero";
}

// Each table: nothing withheld just below the floor, 10% of the first dollar over it, and
// one dollar over every bound the base plus the rate of the bracket that starts there.
INSTANTIATE_TEST_SUITE_P(
    TableBounds, CalcWithholdingTest,
    testing::Values(
        WithholdingRow{"single weekly just below the floor", 43.99_x, 0, Single, Weekly, 0, 0},
        WithholdingRow{"single weekly a dollar over the floor", 45, 0, Single, Weekly, 0.10_x},
        WithholdingRow{"single weekly over 222", 223, 0, Single, Weekly, 17.95_x},
        WithholdingRow{"single weekly over 764", 765, 0, Single, Weekly, 99.35_x},
        WithholdingRow{"single weekly over 1789", 1790, 0, Single, Weekly, 355.63_x},
        WithholdingRow{"single weekly over 3685", 3686, 0, Single, Weekly, 886.56_x},
        WithholdingRow{"single weekly over 7958", 7959, 0, Single, Weekly, 2296.67_x},
        WithholdingRow{"single weekly top bracket", 7991, 0, Single, Weekly, 2307.916_x},
        WithholdingRow{"married weekly just below the floor", 164.99_x, 0, Married, Weekly, 0, 0},
        WithholdingRow{"married weekly a dollar over the floor", 166, 0, Married, Weekly, 0.10_x},
        WithholdingRow{"married weekly over 520", 521, 0, Married, Weekly, 35.65_x},
        WithholdingRow{"married weekly over 1606", 1607, 0, Married, Weekly, 198.65_x},
        WithholdingRow{"married weekly over 3073", 3074, 0, Married, Weekly, 565.43_x},
        WithholdingRow{"married weekly over 4597", 4598, 0, Married, Weekly, 992.20_x},
        WithholdingRow{"married weekly over 8079", 8080, 0, Married, Weekly, 2141.28_x},
        WithholdingRow{"married weekly top bracket", 9106, 0, Married, Weekly, 2500.426_x},
        WithholdingRow{"single monthly just below the floor", 191.99_x, 0, Single, Monthly, 0, 0},
        WithholdingRow{"single monthly a dollar over the floor", 193, 0, Single, Monthly, 0.10_x},
        WithholdingRow{"single monthly over 960", 961, 0, Single, Monthly, 76.95_x},
        WithholdingRow{"single monthly over 3313", 3314, 0, Single, Monthly, 430.00_x},
        WithholdingRow{"single monthly over 7754", 7755, 0, Single, Monthly, 1540.28_x},
        WithholdingRow{"single monthly over 15967", 15968, 0, Single, Monthly, 3839.97_x},
        WithholdingRow{"single monthly over 34483", 34484, 0, Single, Monthly, 9950.27_x},
        WithholdingRow{"single monthly top bracket", 34626, 0, Single, Monthly, 10000.016_x},
        WithholdingRow{"married monthly just below the floor", 716.99_x, 0, Married, Monthly, 0, 0},
        WithholdingRow{"married monthly a dollar over the floor", 718, 0, Married, Monthly, 0.10_x},
        WithholdingRow{"married monthly over 2254", 2255, 0, Married, Monthly, 153.85_x},
        WithholdingRow{"married monthly over 6958", 6959, 0, Married, Monthly, 859.55_x},
        WithholdingRow{"married monthly over 13317", 13318, 0, Married, Monthly, 2449.33_x},
        WithholdingRow{"married monthly over 19921", 19922, 0, Married, Monthly, 4298.50_x},
        WithholdingRow{"married monthly over 35008", 35009, 0, Married, Monthly, 9277.23_x},
        WithholdingRow{"married monthly top bracket", 39455, 0, Married, Monthly, 10833.376_x}),
    test::RowName{});

// The published worked cases, wages exactly on bounds among them.
INSTANTIATE_TEST_SUITE_P(
    WorkedCases, CalcWithholdingTest,
    testing::Values(
        WithholdingRow{"allowance takes the wage below the floor", 100, 1, Single, Weekly, 0, 0},
        WithholdingRow{"single weekly 500", 500, 0, Single, Weekly, 59.50_x},
        WithholdingRow{"wage on the top bound is the top base", 7990, 0, Single, Weekly, 2307.52_x,
                       0},
        WithholdingRow{"wage on 7958 is the 35 percent base", 7958, 0, Single, Weekly, 2296.32_x,
                       0},
        WithholdingRow{"wage on 222 is the 15 percent base", 222, 0, Single, Weekly, 17.80_x, 0},
        WithholdingRow{"single bi-weekly halves the pay and doubles the tax", 900, 2, Single,
                       BiWeekly, 57.86_x},
        WithholdingRow{"married bi-weekly", 900, 2, Married, BiWeekly, 26.24_x},
        WithholdingRow{"single semi-monthly doubles the pay and halves the tax", 600, 0, Single,
                       SemiMonthly, 56.40_x},
        WithholdingRow{"married semi-monthly", 600, 0, Married, SemiMonthly, 24.15_x},
        WithholdingRow{"semi-monthly allowance is the monthly one", 600, 1, Single, SemiMonthly,
                       33.735_x},
        WithholdingRow{"single monthly first bracket", 400, 0, Single, Monthly, 20.80_x},
        WithholdingRow{"single monthly 35 percent bracket", 34500, 0, Single, Monthly, 9955.87_x},
        WithholdingRow{"wage on the single monthly top bound", 34625, 0, Single, Monthly, 9999.62_x,
                       0},
        WithholdingRow{"wage on 19921 married monthly", 19921, 0, Married, Monthly, 4298.17_x, 0},
        WithholdingRow{"wage on the married monthly top bound", 39454, 0, Married, Monthly,
                       10832.98_x, 0},
        WithholdingRow{"monthly allowance", 2000, 1, Married, Monthly, 94.97_x},
        WithholdingRow{"negative allowance count raises the wage", 100, -1, Single, Weekly,
                       13.29_x},
        WithholdingRow{"largest allowance count gives zero", 1000,
                       std::numeric_limits<std::int32_t>::max(), Single, Weekly, 0, 0},
        // W = 100 + 2147483648 * 76.9 = 165141492631.2, top bracket.
        WithholdingRow{"most negative allowance count", 100,
                       std::numeric_limits<std::int32_t>::min(), Single, Weekly, 65396030225.4352_x,
                       1e-3}),
    test::RowName{});

// One pay of 2000 with no allowances through every status and period, so each row shows by
// its tax which table and which adjustment applied. No selection matches no period.
INSTANTIATE_TEST_SUITE_P(
    TableChoice, CalcWithholdingTest,
    testing::Values(WithholdingRow{"single weekly", 2000, 0, Single, Weekly, 414.43_x},
                    WithholdingRow{"married weekly", 2000, 0, Married, Weekly, 296.90_x},
                    WithholdingRow{"single bi-weekly uses the weekly table", 2000, 0, Single,
                                   BiWeekly, 316.20_x},
                    WithholdingRow{"married bi-weekly uses the weekly table", 2000, 0, Married,
                                   BiWeekly, 215.00_x},
                    WithholdingRow{"single semi-monthly uses the monthly table", 2000, 0, Single,
                                   SemiMonthly, 300.75_x},
                    WithholdingRow{"married semi-monthly uses the monthly table", 2000, 0, Married,
                                   SemiMonthly, 207.80_x},
                    WithholdingRow{"single monthly", 2000, 0, Single, Monthly, 232.80_x},
                    WithholdingRow{"married monthly", 2000, 0, Married, Monthly, 128.30_x},
                    WithholdingRow{"single without period is married monthly unadjusted", 2000, 0,
                                   Single, NoPeriod, 128.30_x},
                    WithholdingRow{"married without period is married monthly unadjusted", 2000, 0,
                                   Married, NoPeriod, 128.30_x},
                    WithholdingRow{"no status weekly is married monthly", 2000, 0, NoStatus, Weekly,
                                   128.30_x},
                    WithholdingRow{"no status bi-weekly is married monthly without halving", 2000,
                                   0, NoStatus, BiWeekly, 128.30_x},
                    WithholdingRow{"no status semi-monthly is married monthly doubled", 2000, 0,
                                   NoStatus, SemiMonthly, 207.80_x},
                    WithholdingRow{"no status monthly is married monthly", 2000, 0, NoStatus,
                                   Monthly, 128.30_x},
                    WithholdingRow{"nothing selected is married monthly", 2000, 0, NoStatus,
                                   NoPeriod, 128.30_x},
                    // The radio groups hold at most their last choice; a caller may pass more.
                    WithholdingRow{"a status that names no choice is married monthly", 2000, 0,
                                   status::fromIndex(2), Weekly, 128.30_x},
                    WithholdingRow{"a period that names no choice is married monthly unadjusted",
                                   2000, 0, Single, period::fromIndex(4), 128.30_x}),
    test::RowName{});

}  // namespace
}  // namespace payroll
