// Calculate over arbitrary calculator fields and rate texts.
//
// The input is up to ten lines (line feeds; a missing line is an empty text): gross, other,
// dependents, status, period, the rate text, and the previous texts of the four result
// boxes. Status and period lines are decimal digits taken modulo 2^32 (a leading minus
// negates), so every 32-bit selection is reachable. Properties, with the outcome predicted
// from the public readers:
// - a gross text the strict check rejects gives GrossInvalid, then an other/misc text it
//   rejects OtherInvalid, and nothing changes;
// - a dependents text readInteger rejects raises its ConversionError and nothing changes;
// - otherwise the withholding box shows amountText of minus CalcWithholding, which is zero
//   or positive; then the first of the gross text, the new withholding text, the other/misc
//   text and the rate text that readFloat rejects raises the floating-point ConversionError
//   naming it, and only the withholding box has changed;
// - otherwise the outcome is Done and the four result texts are amount texts: fixed
//   notation that readFloat reads, exponent form that it reads, or INF, -INF, NAN;
// - no other exception escapes, the inputs never change, and a second run on the same
//   fields gives the same result (nothing is kept between runs).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/calculate.hpp"
#include "engine/numbers.hpp"
#include "engine/withholding.hpp"
#include "reference.hpp"

using namespace payroll;
using namespace payroll::fuzz;

namespace {

std::vector<std::string> lines(std::string_view input, std::size_t count) {
  std::vector<std::string> result(count);
  for (std::size_t i = 0; i < count && !input.empty(); ++i) {
    const std::size_t end = i + 1 == count ? input.size() : input.find('\n');
    result[i] = std::string(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size()
                                                      : std::min(end + 1, input.size()));
  }
  return result;
}

std::int32_t selection(std::string_view line) {
  std::uint32_t value = 0;
  for (const char c : line) {
    if (isDecimalDigit(c)) value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  if (!line.empty() && line.front() == '-') value = 0u - value;
  return static_cast<std::int32_t>(value);
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// One of the forms amountText writes, right-aligned in at least six characters.
bool isAmountText(std::string_view text) {
  if (text.size() < 6) return false;
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string_view core = text.substr(start);
  if (core.size() < 6 ? text.size() != 6 : start != 0) return false;
  if (core == "NAN" || core == "INF" || core == "-INF") return true;
  const bool negative = core.front() == '-';
  if (negative) core.remove_prefix(1);

  const std::size_t letter = core.find('E');
  if (letter != std::string_view::npos) {
    // d[.ddd]E<power of ten of 18 or more>: no trailing zero in the fraction.
    const std::string_view mantissa = core.substr(0, letter);
    const std::string_view exponent = core.substr(letter + 1);
    const bool mantissaOk = mantissa.size() == 1
                                ? allDigits(mantissa) && mantissa != "0"
                                : mantissa.size() >= 3 && mantissa[1] == '.' &&
                                      allDigits(mantissa.substr(0, 1)) && mantissa[0] != '0' &&
                                      allDigits(mantissa.substr(2)) && mantissa.back() != '0';
    return mantissaOk && allDigits(exponent) && exponent[0] != '0' &&
           (exponent.size() > 2 || std::stoi(std::string(exponent)) >= 18);
  }
  // Fixed: digits without a leading zero (but "0"), a full stop, two digits; no minus on
  // zero.
  const std::size_t point = core.find('.');
  if (point == std::string_view::npos || point + 3 != core.size()) return false;
  const std::string_view whole = core.substr(0, point);
  if (!allDigits(whole) || !allDigits(core.substr(point + 1))) return false;
  if (whole.size() > 1 && whole[0] == '0') return false;
  return !(negative && whole == "0" && core.substr(point + 1) == "00");
}

bool readsAsFloat(const std::string& text) {
  try {
    readFloat(text);
    return true;
  } catch (const ConversionError&) {
    return false;
  }
}

struct Result {
  CalculatorFields fields;
  std::optional<CalcOutcome> outcome;  // nothing when a ConversionError was raised
  std::string error;
};

Result run(const CalculatorFields& fields, const std::string& rate) {
  Result result{fields, std::nullopt, {}};
  try {
    result.outcome = Calculate(result.fields, rate);
  } catch (const ConversionError& error) {
    result.error = error.what();
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> line =
      lines(std::string_view(reinterpret_cast<const char*>(data), size), 10);
  CalculatorFields before;
  before.Edit1 = line[0];
  before.Edit6 = line[1];
  before.Edit7 = line[2];
  before.status = status::fromIndex(selection(line[3]));
  before.period = period::fromIndex(selection(line[4]));
  const std::string& rate = line[5];
  before.Edit2 = line[6];
  before.Edit3 = line[7];
  before.Edit4 = line[8];
  before.Edit5 = line[9];

  const Result result = run(before, rate);
  const Result again = run(before, rate);
  check(again.fields == result.fields && again.outcome == result.outcome &&
            again.error == result.error,
        "a second run gives the same result");

  const CalculatorFields& after = result.fields;
  check(after.Edit1 == before.Edit1 && after.Edit6 == before.Edit6 && after.Edit7 == before.Edit7 &&
            after.status == before.status && after.period == before.period,
        "the inputs never change");

  const std::optional<Extended> gross = strictAmount(before.Edit1);
  if (!gross) {
    check(result.outcome == CalcOutcome::GrossInvalid && after == before,
          "a gross text the strict check rejects is GrossInvalid, nothing changed");
    return 0;
  }
  if (!strictAmount(before.Edit6)) {
    check(result.outcome == CalcOutcome::OtherInvalid && after == before,
          "an other/misc text the strict check rejects is OtherInvalid, nothing changed");
    return 0;
  }
  std::int32_t dependents = 0;
  try {
    dependents = readInteger(before.Edit7);
  } catch (const ConversionError& expected) {
    check(!result.outcome && result.error == expected.what() && after == before,
          "bad dependents raise the integer error, nothing changed", result.error);
    return 0;
  }

  const Extended tax = CalcWithholding(*gross, dependents, before.status, before.period);
  check(tax >= 0, "the withholding is zero or positive");
  CalculatorFields withholdingOnly = before;
  withholdingOnly.Edit2 = amountText(-tax);
  const std::string* const readBack[] = {&before.Edit1, &withholdingOnly.Edit2, &before.Edit6,
                                         &rate};
  for (const std::string* text : readBack) {
    if (!readsAsFloat(*text)) {
      check(!result.outcome && result.error == conversionMessage(*text, "floating point") &&
                after == withholdingOnly,
            "an unreadable read-back raises the floating-point error, only Edit2 changed",
            result.error);
      return 0;
    }
  }

  check(result.outcome == CalcOutcome::Done, "everything readable is Done", result.error);
  check(after.Edit2 == withholdingOnly.Edit2, "the withholding box shows minus the tax");
  for (const std::string* text : {&after.Edit2, &after.Edit3, &after.Edit4, &after.Edit5}) {
    check(isAmountText(*text), "each result is an amount text", *text);
    const std::string_view core = std::string_view(*text).substr(text->find_first_not_of(' '));
    check(core == "NAN" || core == "INF" || core == "-INF" || readsAsFloat(*text),
          "readFloat reads every finite result", *text);
  }
  return 0;
}
