#pragma once

#include <string>

#include "engine/extended.hpp"

namespace payroll {

// The form in which an amount text is written: the window's boxes show it right-aligned in
// six characters; a file or a script wants the number alone.
enum class AmountForm {
  Aligned,  // "%6.2f": "  0.00", " -7.25"
  Plain,    // the same without the leading blanks: "0.00", "-7.25"
};

// The amount text "%6.2f": the value rounded first to 18 significant digits (ties to even)
// and then to two decimals (halves away from zero), a full stop as decimal symbol, no
// minus sign on a value that rounds to zero, right-aligned in at least six characters (or, in the
// plain form, not aligned). Magnitudes of 1E18 and more use exponent form; infinities and NaN give
// "INF", "-INF" and "NAN".
std::string amountText(Extended value, AmountForm form = AmountForm::Aligned);

// The value to 18 significant digits (ties to even), the first rounding of the amount text,
// in fixed notation without the trailing zeros of its fraction: "57.5685000000000002",
// "694.43", "-0.0000012". Infinities and NaN as in the amount text.
std::string significantText(Extended value);

}  // namespace payroll
