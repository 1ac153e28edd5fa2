/*
 * Sums amount texts exactly in cents and writes the run's summary for standard error.
 * CentsTotal::add parses each text into signed cents and adds it with overflow checks; once a text
 * or the sum fails, the total stays out of range and ignores later adds. text turns the cents back
 * into a two-decimal figure.
 */
#include "cli/payroll_summary.hpp"

#include "engine/numbers.hpp"

namespace payroll {

void CentsTotal::add(std::string_view amount) {
  if (outOfRange_) return;
  const bool negative = amount.starts_with('-');
  if (negative) amount.remove_prefix(1);
  const std::size_t point = amount.find('.');
  // Only an optional minus, text before the point and exactly two characters after it pass:
  // "-12.34" has its point at 2 and size 5, so it adds -1234 cents, while "12.3", "12" and ".50"
  // end the total.
  if (point == std::string_view::npos || point == 0 || amount.size() != point + 3) {
    outOfRange_ = true;
    return;
  }
  std::int64_t cents = 0;
  for (const char c : amount) {
    if (c == '.') continue;
    if (c < '0' || c > '9' || __builtin_mul_overflow(cents, 10, &cents) ||
        __builtin_add_overflow(cents, c - '0', &cents)) {
      outOfRange_ = true;
      return;
    }
  }
  if (__builtin_add_overflow(cents_, negative ? -cents : cents, &cents_)) outOfRange_ = true;
}

std::string CentsTotal::text() const {
  if (outOfRange_) return "out of range";
  // The magnitude is taken in unsigned arithmetic so even the most negative sum negates without
  // overflow; -5 cents gives "0" and "5", padded to "-0.05".
  const std::uint64_t magnitude = cents_ < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents_)
                                             : static_cast<std::uint64_t>(cents_);
  const std::string fraction = std::to_string(magnitude % 100);
  return (cents_ < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
         (fraction.size() == 1 ? "0" : "") + fraction;
}

// Rows calculated are the rows less those with errors; the year and employer totals appear only
// when their groups were asked for.
std::string summaryLines(const PayrollSummary& summary) {
  std::vector<std::pair<std::string_view, std::string>> lines{
      {"Rows calculated", std::to_string(summary.rows - summary.rowsWithErrors)},
      {"Rows with errors", std::to_string(summary.rowsWithErrors)},
      {"Gross", summary.gross.text()},
      {result_label::Withholding, summary.withholding.text()},
      {result_label::SocialSecurity, summary.socialSecurity.text()},
      {result_label::Medicare, summary.medicare.text()},
      {result_label::Net, summary.net.text()}};
  if (summary.groups.year) lines.emplace_back("Add. Medicare", summary.additionalMedicare.text());
  if (summary.groups.employer) {
    lines.emplace_back("Employer SS", summary.employerSocialSecurity.text());
    lines.emplace_back("Employer Medicare", summary.employerMedicare.text());
    lines.emplace_back("FUTA", summary.futa.text());
  }
  std::string text = alignedLines(lines);
  for (const PayrollSummary::Crossing& crossing : summary.crossings) {
    text += crossing.employee + ": past " +
            (crossing.bound == SocialSecurityWageBase
                 ? "the Social Security wage base of 118,500"
                 : "200,000, where the Additional Medicare Tax starts") +
            ", at line " + std::to_string(crossing.line) + "\n";
  }
  return text;
}

}  // namespace payroll
