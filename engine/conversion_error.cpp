/*
 * Builds the "'<text>' is not a valid <what> value" message around the text exactly as given, then
 * throws it.
 */
#include "engine/conversion_error.hpp"

namespace payroll::detail {

void throwConversion(std::string_view text, const char* what) {
  std::string message;
  message.reserve(text.size() + 40);
  message.append("'").append(text).append("' is not a valid ").append(what).append(" value");
  throw ConversionError(message);
}

}  // namespace payroll::detail
