#include "engine/withholding.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/decimal_conversion.hpp"

namespace payroll {
namespace {

// One bracket of a percentage-method table: the tax on a taxable wage over `over` (and not
// over the next bracket's `over`) is (wage - over) * rate + base.
// Bounds are whole dollars, held as integers and widened exactly where they are used.
struct Bracket {
  std::int32_t over;
  Extended base;
  Extended rate;
};

// Below `floor` nothing is withheld; the first bracket starts at the floor with base 0.
struct Table {
  std::int32_t floor;
  std::array<Bracket, 7> brackets;
};

// The 2015 percentage-method tables for income tax withholding of IRS Publication 15
// (Circular E), the weekly and the monthly payroll period, single and married persons.
// Amounts are dollars of taxable wage for the period. Bi-weekly and semi-monthly pay are
// converted to these two periods, so the publication's other period tables are not used.
constexpr Table SingleWeekly{44,
                             {{{44, 0, 0.10_x},
                               {222, 17.80_x, 0.15_x},
                               {764, 99.10_x, 0.25_x},
                               {1789, 355.35_x, 0.28_x},
                               {3685, 886.23_x, 0.33_x},
                               {7958, 2296.32_x, 0.35_x},
                               {7990, 2307.52_x, 0.396_x}}}};

constexpr Table MarriedWeekly{165,
                              {{{165, 0, 0.10_x},
                                {520, 35.50_x, 0.15_x},
                                {1606, 198.40_x, 0.25_x},
                                {3073, 565.15_x, 0.28_x},
                                {4597, 991.87_x, 0.33_x},
                                {8079, 2140.93_x, 0.35_x},
                                {9105, 2500.03_x, 0.396_x}}}};

constexpr Table SingleMonthly{192,
                              {{{192, 0, 0.10_x},
                                {960, 76.80_x, 0.15_x},
                                {3313, 429.75_x, 0.25_x},
                                {7754, 1540.00_x, 0.28_x},
                                {15967, 3839.64_x, 0.33_x},
                                {34483, 9949.92_x, 0.35_x},
                                {34625, 9999.62_x, 0.396_x}}}};

constexpr Table MarriedMonthly{717,
                               {{{717, 0, 0.10_x},
                                 {2254, 153.70_x, 0.15_x},
                                 {6958, 859.30_x, 0.25_x},
                                 {13317, 2449.05_x, 0.28_x},
                                 {19921, 4298.17_x, 0.33_x},
                                 {35008, 9276.88_x, 0.35_x},
                                 {39454, 10832.98_x, 0.396_x}}}};

// A table is well formed when it starts at its floor with base 0, its bounds are in
// ascending order, and the tax is continuous: each base is the previous base
// plus the previous rate times the previous bracket's width. The decimal literals are not
// exact binary values, so the comparison allows far less than a cent (a wrong figure in
// the table is off by at least a cent).
constexpr bool isWellFormed(const Table& table) {
  const auto& first = table.brackets.front();
  if (first.over != table.floor || first.base != 0) {
    return false;
  }
  for (std::size_t i = 0; i < table.brackets.size(); ++i) {
    const Bracket& bracket = table.brackets[i];
    if (i == 0) {
      continue;
    }
    const Bracket& below = table.brackets[i - 1];
    if (!(bracket.over > below.over)) {
      return false;
    }
    const Extended gap =
        below.base + Extended(bracket.over - below.over) * below.rate - bracket.base;
    if (gap > 1e-9_x || gap < -1e-9_x) {
      return false;
    }
  }
  return true;
}

static_assert(isWellFormed(SingleWeekly), "single weekly table is not continuous");
static_assert(isWellFormed(MarriedWeekly), "married weekly table is not continuous");
static_assert(isWellFormed(SingleMonthly), "single monthly table is not continuous");
static_assert(isWellFormed(MarriedMonthly), "married monthly table is not continuous");

Extended taxFromTable(const Table& table, Extended wage, WithholdingSteps& steps) {
  steps.floor = table.floor;
  if (wage < table.floor) {
    return 0.0_x;
  }
  // The first bracket whose upper bound (the next bracket's lower bound) is greater than
  // the wage applies, so a wage exactly on a bound falls into the higher bracket.
  std::size_t i = 0;
  while (i + 1 < table.brackets.size() && !(table.brackets[i + 1].over > wage)) {
    ++i;
  }
  const Bracket& bracket = table.brackets[i];
  steps.over = bracket.over;
  if (i + 1 < table.brackets.size()) steps.notOver = table.brackets[i + 1].over;
  steps.base = bracket.base;
  steps.rate = bracket.rate;
  Extended tax = (wage - bracket.over) * bracket.rate;
  if (i > 0) {
    tax = tax + bracket.base;
  }
  return tax;
}

}  // namespace

Extended CalcWithholding(Extended pay, std::int32_t allowances, Status status, Period period) {
  return withholdingSteps(pay, allowances, status, period).tax;
}

WithholdingSteps withholdingSteps(Extended pay, std::int32_t allowances, Status status,
                                  Period period) {
  WithholdingSteps steps;
  steps.pay = pay;
  // Only the weekly and the monthly tables exist: bi-weekly pay is halved for the weekly
  // table and its tax doubled, semi-monthly pay doubled for the monthly table and its tax
  // halved. No selection (-1) matches none of the periods and falls through to the
  // married monthly table.
  const bool weeklyTable = (period == period::Weekly || period == period::BiWeekly) &&
                           (status == status::Single || status == status::Married);
  const bool singleMonthly =
      status == status::Single && (period == period::SemiMonthly || period == period::Monthly);

  const Table& table = weeklyTable ? (status == status::Single ? SingleWeekly : MarriedWeekly)
                                   : (singleMonthly ? SingleMonthly : MarriedMonthly);
  const double allowanceValue = weeklyTable ? WeeklyAllowance : MonthlyAllowance;

  steps.weeklyTable = weeklyTable;
  steps.table =
      &table == &SingleWeekly || &table == &SingleMonthly ? status::Single : status::Married;
  steps.allowances = allowances;
  steps.allowanceValue = allowanceValue;

  if (weeklyTable && period == period::BiWeekly) {
    pay = pay / 2;
    steps.payFactor = -1;
  } else if (!weeklyTable && period == period::SemiMonthly) {
    pay = pay * 2;
    steps.payFactor = 1;
  }
  steps.tablePay = pay;

  // The 64-bit allowance constant is widened, not the decimal value, so 76.9 counts as
  // 76.900000000000005684...; that is the wage the expected cents come from.
  steps.allowancesAmount = Extended(allowances) * Extended(allowanceValue);
  const Extended wage = pay - steps.allowancesAmount;
  steps.wage = wage;

  Extended tax = taxFromTable(table, wage, steps);
  steps.tableTax = tax;

  if (weeklyTable && period == period::BiWeekly) {
    tax = tax * 2;
  } else if (!weeklyTable && period == period::SemiMonthly) {
    tax = tax / 2;
  }
  steps.tax = tax;
  return steps;
}

}  // namespace payroll
