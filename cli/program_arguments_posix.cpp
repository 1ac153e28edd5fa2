// The command line on POSIX (program_arguments.hpp): bytes as given.

#include "cli/program_arguments.hpp"

namespace payroll {

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace payroll
