#pragma once

#include <string>
#include <string_view>

namespace payroll {

// How the amount cells of a payroll are read.
struct AmountReading {
  // Whether amounts may be written as a sheet shows them (1,250.00, $900.00, (50.00)),
  // or only in the plain form the window's strict check takes.
  bool shown = false;
  // The decimal mark of the shown form: '.' (thousands in groups of three after commas) or
  // ',' (thousands after full stops or blanks, as in 1.250,00 and 1 250,00).
  char decimal = '.';
};

// Turns an amount as a sheet shows it into the plain form the strict amount check takes,
// in plain (reusing its storage). Accepted, around the number and in any order: blanks
// (spaces, tabs, no-break spaces) at either end, one sign (+, - or the Unicode minus
// U+2212) or accounting parentheses around it for a negative, and one leading $. The
// number has digits with thousands separators in groups of three or none, an optional
// decimal mark with digits, and an optional exponent. With the full stop as decimal mark,
// a text the strict check takes as it stands is given back unchanged. Returns false, and
// leaves plain unspecified, for any other text. Never throws but for allocation.
bool plainAmount(std::string_view shown, char decimal, std::string& plain);

// Why the strict amount check refuses text when amounts are read as reading says, as a
// phrase that names the text: "'1,250.00' has a thousands separator (--amounts shown reads
// it)", "the cell is empty". Empty when the text is read. The text is quoted as it stands.
std::string amountRefusal(std::string_view text, const AmountReading& reading);

// Whether the strict amount check's grammar takes text (its value may still lie beyond
// the extended range).
bool strictAmountForm(std::string_view text);

}  // namespace payroll
