// The command line on Windows (program_arguments.hpp): the wide-character one, split as
// the C library splits it, converted to UTF-8.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "cli/program_arguments.hpp"
#include "cli/wide_text_windows.hpp"

namespace payroll {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8Text(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace payroll
