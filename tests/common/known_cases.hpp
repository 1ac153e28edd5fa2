#pragma once

#include <array>
#include <iterator>

#include "engine/calculate.hpp"
#include "engine/selections.hpp"

// The calculation's known cases, one table for every suite that checks them: the engine's
// Calculate on the calculator fields, and payroll-calc through its options and through CSV.
namespace payroll::test {

// A result box the case leaves as it was (the calculation refused, or stopped after the
// withholding).
inline constexpr const char* Kept = "(kept)";

struct KnownCase {
  const char* name;
  const char* gross;       // Edit1
  const char* other;       // Edit6
  const char* dependents;  // Edit7
  Status status;
  Period period;
  const char* rate;     // SSRate
  CalcOutcome outcome;  // when no error is raised
  const char* error;    // the ConversionError message, or empty
  // Edit2..Edit5 afterwards as the window shows them: a text, Kept, or nullptr where the
  // case says nothing.
  std::array<const char*, 4> results;
};

namespace known {
inline constexpr Status Single = status::Single;
inline constexpr Status Married = status::Married;
inline constexpr Period Weekly = period::Weekly;
inline constexpr Period BiWeekly = period::BiWeekly;
inline constexpr Period SemiMonthly = period::SemiMonthly;
inline constexpr CalcOutcome Done = CalcOutcome::Done;
inline constexpr CalcOutcome GrossInvalid = CalcOutcome::GrossInvalid;
inline constexpr CalcOutcome OtherInvalid = CalcOutcome::OtherInvalid;

// clang-format off
inline constexpr KnownCase Cases[] = {
    // The four results written.
    KnownCase{"single weekly",                          "500",    "0",   "0",  Single,  Weekly,      "6.2", Done, "", {"-59.50", "-31.00", " -7.25", "402.25"}},
    KnownCase{"withholding below the floor shows zero", "100",    "0",   "1",  Single,  Weekly,      "6.2", Done, "", {"  0.00", " -6.20", " -1.45", " 92.35"}},
    KnownCase{"single bi-weekly",                       "900",    "0",   "2",  Single,  BiWeekly,    "6.2", Done, "", {"-57.86", "-55.80", "-13.05", "773.29"}},
    KnownCase{"married bi-weekly",                      "900",    "0",   "2",  Married, BiWeekly,    "6.2", Done, "", {"-26.24", "-55.80", "-13.05", "804.91"}},
    KnownCase{"single semi-monthly",                    "600",    "0",   "0",  Single,  SemiMonthly, "6.2", Done, "", {"-56.40", "-37.20", " -8.70", "497.70"}},
    KnownCase{"other/misc lowers the net only",         "834.56", "-50", "2",  Married, BiWeekly,    "6.2", Done, "", {"-19.70", "-51.74", "-12.10", "701.02"}},
    // 413.83, a cent below the sum of the displayed amounts.
    KnownCase{"net takes the deductions unrounded",     "500.07", "0",   "1",  Single,  Weekly,      "6.2", Done, "", {"-47.98", "-31.00", " -7.25", "413.83"}},
    KnownCase{"zero rate shows zero without minus",     "500",    "0",   "0",  Single,  Weekly,      "0.0", Done, "", {"-59.50", "  0.00", " -7.25", "433.25"}},
    // 299 - 76.9 as a double allowance lies just below 222.10.
    KnownCase{"wage just below 222.10",                 "299.00", "0",   "1",  Single,  Weekly,      "6.2", Done, "", {"-17.81", "-18.54", " -4.34", "258.32"}},
    KnownCase{"wage of 222.10",                         "222.10", "0",   "0",  Single,  Weekly,      "6.2", Done, "", {"-17.82", "-13.77", " -3.22", "187.29"}},
    KnownCase{"leading blanks in the gross",            "   500", "0",   "0",  Single,  Weekly,      "6.2", Done, "", {"-59.50", "-31.00", " -7.25", "402.25"}},
    KnownCase{"hexadecimal dependents",                 "1000",   "0",   "$A", Single,  Weekly,      "6.2", Done, "", {"-19.15", "-62.00", "-14.50", "904.35"}},
    KnownCase{"negative dependents add an allowance",   "100",    "0",   "-1", Single,  Weekly,      "6.2", Done, "", {"-13.29", " -6.20", " -1.45", " 79.06"}},
    KnownCase{"lone full stop is zero in both readers", ".",      "0",   "0",  Single,  Weekly,      "6.2", Done, "", {"  0.00", "  0.00", "  0.00", "  0.00"}},
    // Refused inputs leave every result box as it was: a gross or other/misc text that fails
    // the check (a warning), a dependents text that cannot be read (an error).
    KnownCase{"thousands comma in the gross",            "1,000", "0", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   {Kept, Kept, Kept, Kept}},
    KnownCase{"trailing blank in the gross",             "500 ",  "0", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   {Kept, Kept, Kept, Kept}},
    KnownCase{"empty gross",                             "",      "0", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   {Kept, Kept, Kept, Kept}},
    KnownCase{"letters in the gross",                    "abc",   "0", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   {Kept, Kept, Kept, Kept}},
    KnownCase{"gross is checked before other/misc",      "abc",   "x", "0",   Single, Weekly, "6.2", GrossInvalid, "",                                   {Kept, Kept, Kept, Kept}},
    KnownCase{"invalid other/misc",                      "500",   "x", "0",   Single, Weekly, "6.2", OtherInvalid, "",                                   {Kept, Kept, Kept, Kept}},
    KnownCase{"other/misc is checked before dependents", "500",   "x", "two", Single, Weekly, "6.2", OtherInvalid, "",                                   {Kept, Kept, Kept, Kept}},
    KnownCase{"empty dependents",                        "500",   "0", "",    Single, Weekly, "6.2", Done,         "'' is not a valid integer value",    {Kept, Kept, Kept, Kept}},
    KnownCase{"word as dependents",                      "500",   "0", "two", Single, Weekly, "6.2", Done,         "'two' is not a valid integer value", {Kept, Kept, Kept, Kept}},
    // The read-back and rate step: the new withholding stays, the rest keep their texts.
    KnownCase{"gross e5 passes the check but fails the read-back", "e5",     "0",  "0", Single, Weekly,      "6.2", Done, "'e5' is not a valid floating point value",     {"  0.00", Kept, Kept, Kept}},
    KnownCase{"other/misc e5 fails the read-back",                 "500",    "e5", "0", Single, Weekly,      "6.2", Done, "'e5' is not a valid floating point value",     {"-59.50", Kept, Kept, Kept}},
    KnownCase{"withholding too large to read back",                "1e4932", "0",  "0", Single, SemiMonthly, "6.2", Done, "'  -INF' is not a valid floating point value", {"  -INF", Kept, Kept, Kept}},
    KnownCase{"empty rate",                                        "500",    "0",  "0", Single, Weekly,      "",    Done, "'' is not a valid floating point value",       {"-59.50", Kept, Kept, Kept}},
    KnownCase{"rate with a comma",                                 "500",    "0",  "0", Single, Weekly,      "6,2", Done, "'6,2' is not a valid floating point value",    {"-59.50", Kept, Kept, Kept}},
    // Cents that only the extended format with the two-step rounding gives (plain doubles
    // give -0.43, -1.59 and -6.97); the case says nothing of the other results.
    KnownCase{"Medicare on 30.00",         "30.00",  "0", "1", Single, Weekly, "6.2", Done, "", {nullptr, nullptr,  " -0.44", nullptr}},
    KnownCase{"Medicare on 110.00",        "110.00", "0", "1", Single, Weekly, "6.2", Done, "", {nullptr, nullptr,  " -1.60", nullptr}},
    KnownCase{"Social Security on 112.50", "112.50", "0", "1", Single, Weekly, "6.2", Done, "", {nullptr, " -6.98", nullptr,  nullptr}}
};
// clang-format on
}  // namespace known

inline constexpr const auto& KnownCases = known::Cases;

}  // namespace payroll::test
