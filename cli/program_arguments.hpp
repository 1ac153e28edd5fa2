#pragma once

// The command line as UTF-8 texts: program_arguments_posix.cpp takes argv as it is,
// program_arguments_windows.cpp the wide-character command line (argv there is in the ANSI
// code page, which cannot hold every name a file may have).

#include <string>
#include <vector>

namespace payroll {

// The program's arguments, its name first, as main received them.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace payroll
