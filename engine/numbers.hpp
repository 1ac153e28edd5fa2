#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/extended.hpp"

namespace payroll {

// A text that cannot be converted to a number. The message is the one the user sees,
// with the offending text exactly as it stood between the quotes. The text may hold NUL
// bytes, so the whole message is kept as a string of its own: what() stops at the first.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string message)
      : std::runtime_error(message), message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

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

// The integer reading of the dependents box: optional leading spaces, then a sign and
// decimal digits, or unsigned decimal digits, or a hexadecimal number introduced by "$",
// "x", "X", "0x" or "0X" (up to eight digits, taken as a 32-bit pattern); nothing may
// follow and the value must fit a signed 32-bit integer. Throws ConversionError
// "'<text>' is not a valid integer value".
std::int32_t readInteger(std::string_view text);

// The amount text "%6.2f": the value rounded first to 18 significant digits (ties to even)
// and then to two decimals (halves away from zero), a full stop as decimal symbol, no
// minus sign on a value that rounds to zero, right-aligned in at least six characters.
// Magnitudes of 1E18 and more use exponent form; infinities and NaN give "INF", "-INF"
// and "NAN".
std::string amountText(Extended value);

}  // namespace payroll
