#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace payroll {

// The text a spreadsheet shows for a number cell in its general format: the binary double
// rounded to 15 significant digits, trailing zeros dropped, no thousands separator, a full
// stop for the decimal mark ("834.56" for 834.55999999999995, "1250" for 1250.0, "0" for
// negative zero), and exponent form outside 1E-05 <= |x| < 1E+15 ("1E+15", "1.5E-07").
// Not-a-number and infinities, which no sheet stores, give "NAN" and "INF"/"-INF".
std::string shownNumberText(double value);

// The double that a number text of a workbook's XML stands for ("834.55999999999995",
// "1E+20", "-0.5"): the nearest one, read in the "C" form whatever the locale. Nothing for
// any other text (blanks around it included).
std::optional<double> parseXmlNumber(std::string_view text);

// A spreadsheet's date and time serial (days since the epoch of the 1900 date system, with
// its fictitious 29 February 1900, or of the 1904 system) in ISO 8601 form: "2015-12-31",
// with " 12:30:00" when it has a time of day, the time alone for a serial below 1. Nothing
// for a serial outside the years 1900-9999.
std::optional<std::string> serialDateText(double serial, bool dates1904 = false);

}  // namespace payroll
