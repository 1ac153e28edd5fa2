#pragma once

// One calculation of the window from texts: its inputs and results, the window's choice
// names, and the results as labelled lines or as a CSV header and row.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/shown_amount.hpp"
#include "engine/calculate.hpp"

namespace payroll {

// The inputs of one calculation as texts, as a user types them into the window, viewed
// where the caller keeps them. Period and status are the window's choice names in any
// letter case. The defaults of other and ssRate are the texts used where no option gives
// them, or a payroll file has no such column or an empty cell.
struct PayInput {
  std::string_view gross;
  std::string_view other = "0";
  std::string_view dependents;
  std::string_view period;
  std::string_view status;
  std::string_view ssRate = "6.2";
  // The year's wages before this pay as a text; empty for none, and then ytd, if any.
  std::string_view ytdGross;
  std::optional<Extended> ytd;
  std::string_view futaRate;  // the FUTA rate in percent; empty for 0.6
};

// The results beyond the four that a run can be asked for.
struct ResultGroups {
  bool year = false;      // ss_wages and additional_medicare
  bool employer = false;  // employer_social_security, employer_medicare and futa
};

// The four results as amount texts without leading blanks, and those of the groups asked
// for; or, when the calculation refused the input, the message the window shows for it and
// empty texts.
struct PayResult {
  std::string withholding;
  std::string socialSecurity;
  std::string medicare;
  std::string net;
  std::string ssWages;             // Social Security wages T
  std::string additionalMedicare;  // A, 0.00 when none is withheld
  std::string employerSocialSecurity;
  std::string employerMedicare;
  std::string futa;
  std::string error;

  bool done() const noexcept { return error.empty(); }
};

// The selection of a choice name, any letter case; nothing for another text.
std::optional<Period> periodIndex(std::string_view name);
std::optional<Status> statusIndex(std::string_view name);

// Runs Calculate once for each set of input texts, with the same readers, rules and
// messages as the window: "Unknown period '<text>'" and "Unknown status '<text>'" (each
// with the names it accepts) first, then the warning texts for the amounts and the
// conversion errors' messages, whole. Keeps its buffers between calls, so that a payroll
// of any length allocates nothing per row.
// The texts of the groups asked for are written too; the engine's values of the last
// calculation that was done stay in figures().
class PayCalculator {
 public:
  explicit PayCalculator(ResultGroups groups = {}) : groups_(groups) {}
  // From now on the amounts are read as reading says (as a sheet shows them, or strictly),
  // and a refused amount's message is followed by why: "Error in Gross Salary: '1,250.00'
  // has a thousands separator (--amounts shown reads it)".
  void readAmounts(const AmountReading& reading) { amounts_ = reading; }
  const PayResult& calculate(const PayInput& input);
  const PayFigures& figures() const noexcept { return figures_; }

 private:
  void fail(std::string_view message);

  // The amount text the engine checks: text itself, or its plain form when it is read as
  // shown (one that is no amount as shown becomes one the strict check refuses).
  std::string_view checkedText(std::string_view text, std::string& plain) const;

  ResultGroups groups_;
  std::optional<AmountReading> amounts_;
  std::string plainGross_;
  std::string plainOther_;
  std::string plainYtd_;
  CalculatorFields fields_;
  PayResult result_;
  PayFigures figures_;
};

// The columns the results are written to, in the order they are appended; those of a
// group only when it is asked for.
struct ResultColumn {
  std::string_view name;
  std::string PayResult::*text;
  bool ResultGroups::*group = nullptr;  // nothing: always written
};
inline constexpr std::array<ResultColumn, 10> ResultColumns{{
    {"withholding", &PayResult::withholding},
    {"social_security", &PayResult::socialSecurity},
    {"medicare", &PayResult::medicare},
    {"net", &PayResult::net},
    {"ss_wages", &PayResult::ssWages, &ResultGroups::year},
    {"additional_medicare", &PayResult::additionalMedicare, &ResultGroups::year},
    {"employer_social_security", &PayResult::employerSocialSecurity, &ResultGroups::employer},
    {"employer_medicare", &PayResult::employerMedicare, &ResultGroups::employer},
    {"futa", &PayResult::futa, &ResultGroups::employer},
    {"error", &PayResult::error},
}};

// Whether the column is written with these groups.
constexpr bool isWritten(const ResultColumn& column, ResultGroups groups) {
  return column.group == nullptr || groups.*column.group;
}

// The four results one per line with the window's label names, then those of the groups,
// the amounts aligned on the right.
std::string resultLines(const PayResult& result, ResultGroups groups = {});

// Lines of a label and a value, the values aligned on the right.
std::string alignedLines(const std::vector<std::pair<std::string_view, std::string>>& lines);

// A header and one row: withholding, social_security, medicare, net, the groups' columns,
// error.
std::string resultCsv(const PayResult& result, ResultGroups groups = {});

}  // namespace payroll
