#pragma once

#include <optional>
#include <string_view>

#include "engine/conversion_error.hpp"
#include "engine/extended.hpp"

namespace payroll {

// The strict amount check of the gross and other/misc boxes: leading spaces, an optional
// sign, digits with an optional full stop and digits (digits optional on both sides),
// an optional exponent (E or e, optional sign, at least one digit), and then the end. A digit,
// the full stop or the exponent must follow the sign: "." and "e5" are 0, "" and "+" invalid.
// Returns the extended value nearest to the text (correctly rounded for any length), or nothing
// when the text is invalid or its value lies beyond the extended range (it would be an infinity).
// Locale-independent.
std::optional<Extended> strictAmount(std::string_view text);

// The ordinary number reading: optional leading and trailing spaces, an optional sign,
// digits with an optional full stop (at least one digit or the full stop), an optional
// exponent letter with optional sign and optional digits. Returns the nearest extended
// value; throws ConversionError "'<text>' is not a valid floating point value".
Extended readFloat(std::string_view text);

}  // namespace payroll
