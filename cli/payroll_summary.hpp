#pragma once

// What a payroll run adds up for --summary: the rows, the totals in cents, and where an
// employee's wages passed a bound.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/pay_calculator.hpp"
#include "engine/extended.hpp"

namespace payroll {

// A sum of amount texts in cents, exact; out of range once an amount is not a plain
// two-decimal number or the sum leaves 64 bits.
class CentsTotal {
 public:
  void add(std::string_view amount);
  // "1234.56", or "out of range".
  std::string text() const;

 private:
  std::int64_t cents_ = 0;
  bool outOfRange_ = false;
};

struct PayrollSummary {
  std::uint64_t rows = 0;
  std::uint64_t rowsWithErrors = 0;
  // Totals of the calculated rows, filled when the run is asked for them.
  CentsTotal gross;
  CentsTotal withholding;
  CentsTotal socialSecurity;
  CentsTotal medicare;
  CentsTotal net;
  ResultGroups groups;  // the groups whose totals follow
  CentsTotal additionalMedicare;
  CentsTotal employerSocialSecurity;
  CentsTotal employerMedicare;
  CentsTotal futa;
  // With --ytd-by, each row in which an employee's wages went past a bound: the wages
  // before it were not past the bound (Y at most the bound), and part of this pay is
  // (Social Security wages below the gross; an Additional Medicare amount).
  struct Crossing {
    std::string employee;  // the value of the --ytd-by column
    std::uint64_t line;    // the row's line in the input
    std::int32_t bound;    // SocialSecurityWageBase or AdditionalMedicareThreshold
  };
  std::vector<Crossing> crossings;
};

// The summary as lines for standard error: the rows calculated and refused, then the
// totals under the window's labels, aligned on the right, then a line for each crossing.
std::string summaryLines(const PayrollSummary& summary);

}  // namespace payroll
