#pragma once

// The engine's number readers and amount text in one include, for a caller that uses
// them all. Each is declared in the header of the source that defines it: the conversion
// error in conversion_error.hpp, strictAmount and readFloat in decimal_reader.hpp,
// readInteger in integer_reading.hpp, amountText in amount_text.hpp.

#include "engine/amount_text.hpp"
#include "engine/conversion_error.hpp"
#include "engine/decimal_reader.hpp"
#include "engine/integer_reading.hpp"
