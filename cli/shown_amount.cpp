/*
 * Reads amount cells written as a sheet shows them, and explains why a cell is refused.
 * plainAmount hands back unchanged, with the full stop as decimal mark, a text the strict grammar
 * already takes. Otherwise it trims blanks, strips one sign, one $ and accounting parentheses in
 * any order, and lets appendPlainNumber check the thousands groups and rewrite the decimal mark as
 * a full stop. amountRefusal tries the configured reading, then other readings, only to name the
 * option that would read the cell; strictAmount settles the range.
 */
#include "cli/shown_amount.hpp"

#include <array>

#include "engine/decimal_reader.hpp"

namespace payroll {

namespace {

constexpr std::string_view UnicodeMinus = "\xE2\x88\x92";        // U+2212
constexpr std::string_view NoBreakSpace = "\xC2\xA0";            // U+00A0
constexpr std::string_view NarrowNoBreakSpace = "\xE2\x80\xAF";  // U+202F, French thousands
constexpr std::array<std::string_view, 3> OtherCurrencySigns{"\xE2\x82\xAC", "\xC2\xA3",
                                                             "\xC2\xA5"};  // euro, pound, yen

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The length of the blank that starts text, 0 for none: a space, a tab or a no-break space.
std::size_t blankAt(std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) return 1;
  if (text.starts_with(NoBreakSpace)) return NoBreakSpace.size();
  if (text.starts_with(NarrowNoBreakSpace)) return NarrowNoBreakSpace.size();
  return 0;
}

std::size_t blankBefore(std::string_view text) {
  if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) return 1;
  if (text.ends_with(NoBreakSpace)) return NoBreakSpace.size();
  if (text.ends_with(NarrowNoBreakSpace)) return NarrowNoBreakSpace.size();
  return 0;
}

std::string_view trimmed(std::string_view text) {
  while (const std::size_t n = blankAt(text)) text.remove_prefix(n);
  while (const std::size_t n = blankBefore(text)) text.remove_suffix(n);
  return text;
}

// The length of the thousands separator that starts text, 0 for none: a comma when the
// decimal mark is the full stop; a full stop, a space or a no-break space when it is the
// comma.
std::size_t separatorAt(std::string_view text, char decimal) {
  if (text.empty()) return 0;
  if (decimal == '.') return text.front() == ',' ? 1 : 0;
  if (text.front() == '.' || text.front() == ' ') return 1;
  if (text.starts_with(NoBreakSpace)) return NoBreakSpace.size();
  if (text.starts_with(NarrowNoBreakSpace)) return NarrowNoBreakSpace.size();
  return 0;
}

// Appends the plain form of number (digits, separators, decimal mark, exponent; nothing
// around it) to plain; false when number is not of that form.
bool appendPlainNumber(std::string_view number, char decimal, std::string& plain) {
  // Trace with '.' as the mark: '1,250.50' copies '1', takes ',' as the separator, copies '250',
  // then writes '.' and '50', giving '1250.50'.
  std::size_t i = 0;
  const auto digitAt = [&](std::size_t at) { return at < number.size() && isDigit(number[at]); };
  while (digitAt(i)) plain.push_back(number[i++]);
  bool digits = i > 0;
  // A first group of more than three digits leaves the separator unconsumed, and the final end
  // check then refuses the text: '1234,567' fails.
  if (const std::size_t first = separatorAt(number.substr(i), decimal); first != 0 && i <= 3) {
    if (!digits) return false;
    const std::string_view separator = number.substr(i, first);
    // Each later separator must repeat the first byte for byte, so '1.250 000,00', mixing a full
    // stop and a space, stops at the space and is refused.
    while (number.substr(i).starts_with(separator)) {
      i += separator.size();
      for (int k = 0; k < 3; ++k, ++i) {
        if (!digitAt(i)) return false;
        plain.push_back(number[i]);
      }
      if (digitAt(i)) return false;
    }
  }
  // Digits after the mark alone suffice, so '.5' is read; the shown mark always becomes a full
  // stop in plain.
  if (i < number.size() && number[i] == decimal) {
    plain.push_back('.');
    ++i;
    while (digitAt(i)) {
      plain.push_back(number[i++]);
      digits = true;
    }
  }
  if (!digits) return false;
  // The exponent is written as a lower-case e and needs a digit after its optional sign, so '1e'
  // and '1e+' are refused.
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    plain.push_back('e');
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) plain.push_back(number[i++]);
    if (!digitAt(i)) return false;
    while (digitAt(i)) plain.push_back(number[i++]);
  }
  return i == number.size();
}

std::string quoted(std::string_view text) {
  std::string out = "'";
  out.append(text);
  out.push_back('\'');
  return out;
}

// What makes a text that the shown reading takes unreadable to the strict check.
std::string_view shownFeature(std::string_view text) {
  if (contains(text, ",")) return "has a thousands separator";
  if (contains(text, "$")) return "has a currency sign";
  if (contains(text, UnicodeMinus)) return "has the Unicode minus sign";
  if (contains(text, "(")) return "is a negative in parentheses";
  if (blankBefore(text) != 0) return "has a trailing blank";
  if (contains(text, "\t")) return "has a tab";
  return "has a no-break space";
}

// Why text, which no reading takes, is no amount.
std::string otherRefusal(std::string_view text, char separator) {
  for (const std::string_view sign : OtherCurrencySigns) {
    if (contains(text, sign)) return quoted(text) + " has a currency sign other than $";
  }
  bool digits = false;
  for (const char c : text) digits = digits || isDigit(c);
  if (!digits) return quoted(text) + " is not a number";
  if (contains(trimmed(text), std::string_view(&separator, 1))) {
    return quoted(text) + " has a thousands separator outside groups of three";
  }
  return quoted(text) + " is not a number";
}

}  // namespace

// Takes leading spaces only (no tabs, no trailing blanks), one sign, digits with an optional
// full-stop fraction, and an optional exponent whose digits are required; something must follow
// the sign, and the whole text must be used.
bool strictAmountForm(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size() || !isDigit(text[i])) return false;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  return i > start && i == text.size();
}

bool plainAmount(std::string_view shown, char decimal, std::string& plain) {
  // Skipped with the comma as decimal mark, where the full stop separates thousands and must be
  // rewritten: '1.250' means 1250 there.
  if (decimal == '.' && strictAmountForm(shown)) {
    plain.assign(shown);
    return true;
  }
  std::string_view text = trimmed(shown);
  char sign = 0;  // '-' for any negative, '+' for an explicit plus
  bool dollar = false;
  bool parentheses = false;
  // Blanks, one sign, one $ and one opening parenthesis may come in any order, so '$-5', '-$5' and
  // '($5)' are read, but a sign together with parentheses is refused.
  for (;;) {
    if (const std::size_t n = blankAt(text)) {
      text.remove_prefix(n);
    } else if (text.starts_with('-') || text.starts_with('+') || text.starts_with(UnicodeMinus)) {
      if (sign != 0 || parentheses) return false;
      sign = text.starts_with('+') ? '+' : '-';
      text.remove_prefix(text.starts_with(UnicodeMinus) ? UnicodeMinus.size() : 1);
    } else if (text.starts_with('$')) {
      if (dollar) return false;
      dollar = true;
      text.remove_prefix(1);
    } else if (text.starts_with('(')) {
      if (parentheses || sign != 0) return false;
      parentheses = true;
      sign = '-';
      text.remove_prefix(1);
    } else {
      break;
    }
  }
  if (parentheses) {
    // The closing parenthesis must end the trimmed text; blanks just inside it, as in '( 5 )', are
    // dropped.
    if (!text.ends_with(')')) return false;
    text.remove_suffix(1);
    while (const std::size_t n = blankBefore(text)) text.remove_suffix(n);
  }
  // The sign leads the plain form: '(1,250.00)' becomes '-1250.00', and an explicit '+' is kept.
  plain.clear();
  if (sign != 0) plain.push_back(sign);
  return appendPlainNumber(text, decimal, plain);
}

std::string amountRefusal(std::string_view text, const AmountReading& reading) {
  if (text.empty()) return "the cell is empty";
  if (trimmed(text).empty()) return quoted(text) + " holds only blanks";
  std::string plain;
  if (reading.shown) {
    if (plainAmount(text, reading.decimal, plain)) {
      // An empty string means the cell is read; strictAmount decides whether the plain value is in
      // range.
      return strictAmount(plain) ? std::string() : quoted(text) + " is out of range";
    }
    // Trying the other mark only chooses the advice: '1.250,00' under the full stop ends here.
    if (reading.decimal == '.' && plainAmount(text, ',', plain)) {
      return quoted(text) + " has a decimal comma (--decimal , reads it)";
    }
    if (reading.decimal == ',' && plainAmount(text, '.', plain)) {
      return quoted(text) + " has a decimal point (--decimal . reads it)";
    }
    return otherRefusal(text, reading.decimal == '.' ? ',' : '.');
  }
  if (strictAmountForm(text)) {
    return strictAmount(text) ? std::string() : quoted(text) + " is out of range";
  }
  if (plainAmount(text, '.', plain)) {
    return quoted(text) + " " + std::string(shownFeature(text)) + " (--amounts shown reads it)";
  }
  if (plainAmount(text, ',', plain)) {
    return quoted(text) + " has a decimal comma (--amounts shown --decimal , reads it)";
  }
  return otherRefusal(text, ',');
}

}  // namespace payroll
