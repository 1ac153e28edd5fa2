#pragma once

#include <cstdint>
#include <string_view>

#include "engine/conversion_error.hpp"

namespace payroll {

// The integer reading of the dependents box: optional leading spaces, then a sign and
// decimal digits, or unsigned decimal digits, or a hexadecimal number introduced by "$",
// "x", "X", "0x" or "0X" (up to eight digits, taken as a 32-bit pattern); nothing may
// follow and the value must fit a signed 32-bit integer. Throws ConversionError
// "'<text>' is not a valid integer value".
//
// The settings file reads its integer items by the same grammar (parseInteger in
// settings/settings_format.cpp, which cannot use the engine) with one difference on
// purpose: there a hexadecimal number may have more than eight digits as long as its value
// fits 32 bits ("$000000001" is 1), where this reading refuses a ninth digit.
std::int32_t readInteger(std::string_view text);

}  // namespace payroll
