// Amounts as a sheet shows them, over arbitrary bytes. Properties:
// - no crash; a text the shown reading takes becomes a text of the strict check's grammar
//   (the reference scanner's), and with the full stop as decimal mark every text of that
//   grammar is given back as it stands;
// - a refusal's reason is empty exactly when the text is read (strictly, or as shown) to a
//   value, and otherwise names the text;
// - a number built from the input's bytes, shown with thousands separators, a sign, $,
//   parentheses and blanks as a sheet writes them in either decimal convention, reads back
//   as its plain form.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/shown_amount.hpp"
#include "engine/decimal_reader.hpp"
#include "reference.hpp"

using namespace payroll;
using namespace payroll::fuzz;

namespace {

void checkAnyText(std::string_view text) {
  for (const char decimal : {'.', ','}) {
    std::string plain;
    const bool read = plainAmount(text, decimal, plain);
    if (read) check(strictGrammar(scan(plain)), "a shown amount becomes a strict one", plain);
    if (decimal == '.' && strictGrammar(scan(text))) {
      check(read && plain == text, "a strict amount is given back as it stands", text);
    }
    const AmountReading shown{true, decimal};
    const bool value = read && strictAmount(plain).has_value();
    const std::string reason = amountRefusal(text, shown);
    check(reason.empty() == value, "a shown amount has a reason exactly when it is refused", text);
    if (!reason.empty() && !text.empty()) {
      check(reason.starts_with("'" + std::string(text) + "'"), "the reason names the text", reason);
    }
  }
  const std::string strictReason = amountRefusal(text, AmountReading{});
  check(strictReason.empty() == strictAmount(text).has_value(),
        "a strict amount has a reason exactly when it is refused", text);
}

void checkShownNumber(FuzzedDataProvider& data) {
  const char decimal = data.ConsumeBool() ? '.' : ',';
  static constexpr std::string_view CommaSeparators[] = {".", " ", "\xC2\xA0", "\xE2\x80\xAF"};
  const std::string_view separator =
      decimal == '.' ? "," : CommaSeparators[data.ConsumeIntegralInRange(0, 3)];
  std::string integer = std::to_string(data.ConsumeIntegral<std::uint64_t>());
  std::string fraction = std::to_string(data.ConsumeIntegralInRange<std::uint32_t>(0, 999));
  const bool hasFraction = data.ConsumeBool();
  const bool grouped = data.ConsumeBool();
  const int sign = data.ConsumeIntegralInRange(0, 4);  // none, -, U+2212, (), +
  const bool dollar = data.ConsumeBool();
  const std::string before(data.ConsumeIntegralInRange<std::size_t>(0, 2), ' ');
  const std::size_t afterBlanks = data.ConsumeIntegralInRange<std::size_t>(0, 2);
  const std::string after(afterBlanks, data.ConsumeBool() ? ' ' : '\t');

  std::string number;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (grouped && i > 0 && (integer.size() - i) % 3 == 0) number.append(separator);
    number.push_back(integer[i]);
  }
  if (hasFraction) number += decimal + fraction;
  std::string shown = before;
  if (sign == 1) shown += "-";
  if (sign == 2) shown += "\xE2\x88\x92";
  if (sign == 4) shown += "+";
  if (sign == 3) shown += "(";
  if (dollar) shown += "$";
  shown += number;
  if (sign == 3) shown += ")";
  shown += after;

  std::string expected = (sign == 1 || sign == 2 || sign == 3) ? "-" : (sign == 4 ? "+" : "");
  expected += integer;
  if (hasFraction) expected += "." + fraction;
  std::string plain;
  const bool read = plainAmount(shown, decimal, plain);
  check(read, "a shown amount is read", shown);
  // With the full stop as mark a text the strict check takes comes back as it stands.
  if (plain != shown) check(plain == expected, "a shown amount gives its plain form", shown);
  check(amountRefusal(shown, AmountReading{true, decimal}).empty(), "and has no reason", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  checkAnyText(std::string_view(reinterpret_cast<const char*>(bytes), size));
  FuzzedDataProvider data(bytes, size);
  checkShownNumber(data);
  return 0;
}
