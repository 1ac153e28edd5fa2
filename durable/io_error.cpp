/*
 * Builds the message for an error known only by its code.
 */
#include "durable/io_error.hpp"

namespace payroll {

IoError::IoError(int code)
    : IoError(code, code == AccessDenied ? std::string("File access denied")
                                         : "I/O error " + std::to_string(code)) {}

}  // namespace payroll
