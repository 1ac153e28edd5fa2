#include "withholding.hpp"

#include <array>
#include <cstddef>

namespace payroll {
namespace {

// One bracket of a percentage-method table: the tax on a taxable wage over `over` (and not
// over the next bracket's `over`) is (wage - over) * rate + base.
struct Bracket {
  long double over;
  long double base;
  long double rate;
};

// Below `floor` nothing is withheld; the first bracket starts at the floor with base 0.
struct Table {
  long double floor;
  std::array<Bracket, 7> brackets;
};

// The 2015 percentage-method tables for income tax withholding of IRS Publication 15
// (Circular E), the weekly and the monthly payroll period, single and married persons.
// Amounts are dollars of taxable wage for the period. Bi-weekly and semi-monthly pay are
// converted to these two periods, so the publication's other period tables are not used.
constexpr Table SingleWeekly{44,
                             {{{44, 0, 0.10L},
                               {222, 17.80L, 0.15L},
                               {764, 99.10L, 0.25L},
                               {1789, 355.35L, 0.28L},
                               {3685, 886.23L, 0.33L},
                               {7958, 2296.32L, 0.35L},
                               {7990, 2307.52L, 0.396L}}}};

constexpr Table MarriedWeekly{165,
                              {{{165, 0, 0.10L},
                                {520, 35.50L, 0.15L},
                                {1606, 198.40L, 0.25L},
                                {3073, 565.15L, 0.28L},
                                {4597, 991.87L, 0.33L},
                                {8079, 2140.93L, 0.35L},
                                {9105, 2500.03L, 0.396L}}}};

constexpr Table SingleMonthly{192,
                              {{{192, 0, 0.10L},
                                {960, 76.80L, 0.15L},
                                {3313, 429.75L, 0.25L},
                                {7754, 1540.00L, 0.28L},
                                {15967, 3839.64L, 0.33L},
                                {34483, 9949.92L, 0.35L},
                                {34625, 9999.62L, 0.396L}}}};

constexpr Table MarriedMonthly{717,
                               {{{717, 0, 0.10L},
                                 {2254, 153.70L, 0.15L},
                                 {6958, 859.30L, 0.25L},
                                 {13317, 2449.05L, 0.28L},
                                 {19921, 4298.17L, 0.33L},
                                 {35008, 9276.88L, 0.35L},
                                 {39454, 10832.98L, 0.396L}}}};

// A table is well formed when it starts at its floor with base 0, its bounds are whole
// dollars in ascending order, and the tax is continuous: each base is the previous base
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
    if (bracket.over != static_cast<long double>(static_cast<long long>(bracket.over))) {
      return false;
    }
    if (i == 0) {
      continue;
    }
    const Bracket& below = table.brackets[i - 1];
    if (!(bracket.over > below.over)) {
      return false;
    }
    const long double gap = below.base + (bracket.over - below.over) * below.rate - bracket.base;
    if (gap > 1e-9L || gap < -1e-9L) {
      return false;
    }
  }
  return true;
}

static_assert(isWellFormed(SingleWeekly), "single weekly table is not continuous");
static_assert(isWellFormed(MarriedWeekly), "married weekly table is not continuous");
static_assert(isWellFormed(SingleMonthly), "single monthly table is not continuous");
static_assert(isWellFormed(MarriedMonthly), "married monthly table is not continuous");

long double taxFromTable(const Table& table, long double wage) {
  if (wage < table.floor) {
    return 0.0L;
  }
  // The first bracket whose upper bound (the next bracket's lower bound) is greater than
  // the wage applies, so a wage exactly on a bound falls into the higher bracket.
  std::size_t i = 0;
  while (i + 1 < table.brackets.size() && !(table.brackets[i + 1].over > wage)) {
    ++i;
  }
  const Bracket& bracket = table.brackets[i];
  long double tax = (wage - bracket.over) * bracket.rate;
  if (i > 0) {
    tax = tax + bracket.base;
  }
  return tax;
}

}  // namespace

long double CalcWithholding(long double pay, std::int32_t allowances, std::int32_t status,
                            std::int32_t period) {
  // Only the weekly and the monthly tables exist: bi-weekly pay is halved for the weekly
  // table and its tax doubled, semi-monthly pay doubled for the monthly table and its tax
  // halved. No selection (-1) matches none of the periods and falls through to the
  // married monthly table.
  const bool weeklyTable = (period == 0 || period == 1) && (status == 0 || status == 1);
  const bool singleMonthly = status == 0 && (period == 2 || period == 3);

  const Table& table = weeklyTable ? (status == 0 ? SingleWeekly : MarriedWeekly)
                                   : (singleMonthly ? SingleMonthly : MarriedMonthly);
  const double allowanceValue = weeklyTable ? WeeklyAllowance : MonthlyAllowance;

  if (weeklyTable && period == 1) {
    pay = pay / 2;
  } else if (!weeklyTable && period == 2) {
    pay = pay * 2;
  }

  // The 64-bit allowance constant is widened, not the decimal value, so 76.9 counts as
  // 76.900000000000005684...; that is the wage the expected cents come from.
  const long double wage =
      pay - static_cast<long double>(allowances) * static_cast<long double>(allowanceValue);

  long double tax = taxFromTable(table, wage);

  if (weeklyTable && period == 1) {
    tax = tax * 2;
  } else if (!weeklyTable && period == 2) {
    tax = tax / 2;
  }
  return tax;
}

}  // namespace payroll
