#pragma once

#include <string>

#include "cli/pay_calculator.hpp"

namespace payroll {

// The worksheet of a calculation that was done: the percentage method's steps, then Social
// Security, Medicare, the net and its sum, each with two decimals and, where that hides
// digits, the engine's value to 18 significant digits; and a line that says why when the
// net is not the sum of the amounts shown. Every value is the engine's own.
std::string worksheet(const PayResult& result, const PayFigures& figures, ResultGroups groups);

}  // namespace payroll
