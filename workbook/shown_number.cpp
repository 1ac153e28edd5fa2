#include "workbook/shown_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace payroll {

std::string shownNumberText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // %.15g: 15 significant digits, trailing zeros dropped, exponent form below 1E-04 or
  // from 1E+15 on; a sheet's general format switches below 1E-05, so 0.0000x is written
  // out.
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, end);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  const int exponent = std::stoi(text.substr(e + 1));
  if (exponent == -5) {
    auto [fixedEnd, fixedError] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 19);
    text.assign(buffer, fixedEnd);
    while (text.back() == '0') text.pop_back();
    return text;
  }
  // "1.5e-07" as a sheet shows it: "1.5E-07"; two exponent digits at least.
  text[e] = 'E';
  return text;
}

std::optional<double> parseXmlNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') ++begin;  // from_chars takes no plus sign; XML Schema's decimals may
  double value = 0;
  auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // A value past the double range reads as infinity, one below as zero, as a sheet does.
    return std::nullopt;
  }
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::string> serialDateText(double serial, bool dates1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return std::nullopt;
  double wholeDays = std::floor(serial);
  // The time of day to the second, rounded; a round-up to midnight is the next day.
  long long seconds = std::llround((serial - wholeDays) * 86400.0);
  if (seconds == 86400) {
    seconds = 0;
    wholeDays += 1;
  }
  long long days = static_cast<long long>(wholeDays);
  char text[32];
  std::string date;
  if (days > 0 || dates1904) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (!dates1904 && days == 60) {
      // The 1900 system counts a 29 February 1900 that never was.
      year = 1900;
      month = 2;
      day = 29;
    } else {
      // Days since 1970-01-01 from the system's epoch: serial 1 is 1900-01-01 (1904: serial
      // 0 is 1904-01-01); from serial 61 on the fictitious day is counted.
      long long unixDays = dates1904 ? days - 24107 : (days < 60 ? days - 25568 : days - 25569);
      // Civil date from days (Howard Hinnant's days_from_civil, inverted).
      const long long z = unixDays + 719468;
      const long long era = (z >= 0 ? z : z - 146096) / 146097;
      const long long doe = z - era * 146097;
      const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
      const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
      const long long mp = (5 * doy + 2) / 153;
      day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
      month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
      year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    }
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
    date = text;
  }
  if (seconds != 0 || date.empty()) {
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    if (!date.empty()) date += ' ';
    date += text;
  }
  return date;
}

}  // namespace payroll
