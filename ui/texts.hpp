#pragma once

#include <string>
#include <string_view>

namespace payroll {

// The maker's addresses. They lie under a domain reserved for examples until the maker
// has its own.
inline constexpr std::string_view HomePageUrl = "https://talvex.example/";
inline constexpr std::string_view ProductPageUrl = "https://talvex.example/payroll/";
inline constexpr std::string_view ContactEmail = "payroll@talvex.example";

// The application title: the program file's name without its folder, cut at the first
// full stop, every letter after the first in lower case ("/usr/bin/PAYROLL.exe" gives
// "Payroll").
std::string applicationTitle(std::string_view programPath);

// The text of the general error report: the message, with a full stop added when its
// last character sorts after "." in byte order.
std::string errorReportText(std::string_view message);

// The caption of the Social Security toggle for a rate text.
std::string toggleCaption(std::string_view rate);

// The help text, its lines separated by a carriage return.
std::string helpText();

}  // namespace payroll
