#pragma once

#include <string>

#include "engine/extended.hpp"

namespace payroll {

// The amount text "%6.2f": the value rounded first to 18 significant digits (ties to even)
// and then to two decimals (halves away from zero), a full stop as decimal symbol, no
// minus sign on a value that rounds to zero, right-aligned in at least six characters.
// Magnitudes of 1E18 and more use exponent form; infinities and NaN give "INF", "-INF"
// and "NAN".
std::string amountText(Extended value);

}  // namespace payroll
