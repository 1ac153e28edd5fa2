/*
 * Builds the window's fixed texts: the title from the program's path, error messages with a
 * closing full stop, the Social Security toggle's caption, and the help text with its lines joined
 * by CR.
 */
#include "ui/texts.hpp"

#include <array>

#include "engine/ascii.hpp"

namespace payroll {

std::string applicationTitle(std::string_view programPath) {
  std::string_view name = programPath;
  // Only '/' counts as a separator. For example, "/opt/app/Payroll.exe" leaves "Payroll.exe",
  // which is cut at its first dot to "Payroll".
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  name = name.substr(0, name.find('.'));
  std::string title(name);
  // The first character is kept as it is, and each later one goes through lowerAscii.
  for (std::size_t i = 1; i < title.size(); ++i) {
    title[i] = lowerAscii(title[i]);
  }
  return title;
}

std::string errorReportText(std::string_view message) {
  std::string text(message);
  // The stop is added only after a last byte above '.': "Done!" and "Done." stay as they are,
  // while "Done" and "Done?" each gain one.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string toggleCaption(std::string_view rate) {
  return "Social Security is " + std::string(rate) + "%. Click to Toggle";
}

std::string helpText() {
  const std::array<std::string, 21> lines = {
      "   TALVEX FEDERAL TAX PAYROLL WITHHOLDING CALCULATOR  ",
      "                      Version 15 for Tax Calendar Year 2015",
      "",
      "FOLLOW THESE STEPS TO USE THE CALCULATOR:",
      "1-Select the Pay Period and Marital Status radio buttons.",
      "2-Enter number of dependents claimed.",
      "3-Enter total or gross salary for selected pay period.",
      "4-Enter other or misc salary adjustments, use minus(-) for deductions.",
      "5-Click on [Calculate] button to calculate Fed Taxes and Net Salary.",
      "6-Click on [Copy] button to copy all values to Windows clipboard.",
      "7-Clicking on a single value will transfer it to the Windows clipboard.",
      "8-Click on [Clear] button to start the process over again.",
      "",
      "NOTE: When wages exceed $118,500 the Social Security rate is zero.",
      "The Social Security Button toggles between 6.2% and 0.0%.",
      "",
      "TALVEX  PAYROLL PRODUCT PAGE:",
      std::string(ProductPageUrl),
      "",
      "TALVEX  GRAPHICS  EMAIL ADDRESS:",
      std::string(ContactEmail),
  };
  std::string text;
  for (const std::string& line : lines) {
    // CR goes before each line but the first, so the 21 lines give 20 CRs and none at the end.
    if (&line != &lines.front()) text += '\r';
    text += line;
  }
  return text;
}

}  // namespace payroll
