#pragma once

#include <stdexcept>

namespace payroll {

// A failure to read the input or to write the output, with the system's message.
class InputOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace payroll
