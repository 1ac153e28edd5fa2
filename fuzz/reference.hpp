#pragma once

// Reference readings the fuzz targets compare the engine and the settings file against.
// They are written from the documented grammars, one character at a time, and share no
// code with the libraries under test; where a value must be converted they use the C
// library (the fuzz processes never call setlocale, so it reads the full stop), whose
// conversions are exact and independent of std::from_chars and std::to_chars.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace payroll::fuzz {

// Stops the run with a message libFuzzer shows beside the input that caused it.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "PROPERTY FAILED: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail: ");
    for (const char c : detail) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 32 && byte < 127 && byte != '\\') {
        std::fputc(byte, stderr);
      } else {
        std::fprintf(stderr, "\\x%02x", byte);
      }
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

// A conversion error's message as what() gives it: a C string, so a text holding a NUL
// byte is cut there.
inline std::string conversionMessage(std::string_view text, const char* kind) {
  std::string message = "'" + std::string(text) + "' is not a valid " + kind + " value";
  return message.substr(0, message.find('\0'));
}

constexpr bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr int hexValue(char c) {
  if (isDecimalDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// How long a hexadecimal number may be: the dependents box takes one to eight digits, the
// settings file any number of them whose value fits in 32 bits (leading zeros included).
enum class HexDigits { AtMostEight, ValueFits };

// An integer without leading blanks: a sign and decimal digits, unsigned decimal digits,
// or a hexadecimal number after "$", "x", "X", "0x" or "0X" taken as a 32-bit pattern.
// Decimal values must lie in the signed 32-bit range.
inline std::optional<std::int32_t> referenceInteger(std::string_view text, HexDigits hex) {
  std::size_t hexFrom = 0;
  if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
    hexFrom = 1;
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hexFrom = 2;
  }
  if (hexFrom != 0) {
    const std::string_view digits = text.substr(hexFrom);
    if (digits.empty() || (hex == HexDigits::AtMostEight && digits.size() > 8)) {
      return std::nullopt;
    }
    std::uint64_t pattern = 0;
    for (const char c : digits) {
      if (hexValue(c) < 0) return std::nullopt;
      pattern = pattern * 16 + static_cast<std::uint64_t>(hexValue(c));
      if (pattern > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (!isDecimalDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > (std::int64_t{1} << 31)) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The parts of a decimal number text in the shape both floating-point readers share.
struct Decimal {
  std::size_t leadingBlanks = 0;
  bool negative = false;
  std::string integerDigits;
  bool point = false;
  std::string fractionDigits;
  bool exponentLetter = false;
  char exponentSign = 0;  // 0, '+' or '-'
  std::string exponentDigits;
  std::size_t trailingBlanks = 0;
  bool complete = false;  // the whole text was consumed
};

inline Decimal scan(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  d.leadingBlanks = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  while (i < text.size() && isDecimalDigit(text[i])) d.integerDigits += text[i++];
  if (i < text.size() && text[i] == '.') {
    d.point = true;
    ++i;
    while (i < text.size() && isDecimalDigit(text[i])) d.fractionDigits += text[i++];
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    d.exponentLetter = true;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.exponentSign = text[i++];
    while (i < text.size() && isDecimalDigit(text[i])) d.exponentDigits += text[i++];
  }
  const std::size_t numberEnd = i;
  while (i < text.size() && text[i] == ' ') ++i;
  d.trailingBlanks = i - numberEnd;
  d.complete = i == text.size();
  return d;
}

// The strict amount check's grammar: something besides blanks and a sign, no trailing
// blanks, and an exponent letter only with digits.
inline bool strictGrammar(const Decimal& d) {
  const bool body = !d.integerDigits.empty() || d.point || d.exponentLetter;
  return d.complete && body && d.trailingBlanks == 0 &&
         (!d.exponentLetter || !d.exponentDigits.empty());
}

// The ordinary reading's grammar: at least one digit or the full stop before the optional
// exponent, whose digits may be missing; blanks may follow.
inline bool ordinaryGrammar(const Decimal& d) {
  return d.complete && (!d.integerDigits.empty() || d.point);
}

// The extended value nearest to the number, by strtold; nothing when it lies beyond the
// extended range. A mantissa without digits ("e5", ".") is zero; an exponent letter
// without digits counts as no exponent.
inline std::optional<long double> referenceValue(const Decimal& d) {
  if (d.integerDigits.find_first_not_of('0') == std::string::npos &&
      d.fractionDigits.find_first_not_of('0') == std::string::npos) {
    return d.negative ? -0.0L : 0.0L;
  }
  std::string c;
  c.reserve(d.integerDigits.size() + d.fractionDigits.size() + d.exponentDigits.size() + 8);
  if (d.negative) c += '-';
  c += d.integerDigits.empty() ? std::string("0") : d.integerDigits;
  if (!d.fractionDigits.empty()) c.append(".").append(d.fractionDigits);
  if (!d.exponentDigits.empty()) {
    c += 'e';
    if (d.exponentSign != 0) c += d.exponentSign;
    c += d.exponentDigits;
  }
  errno = 0;
  char* end = nullptr;
  const long double value = std::strtold(c.c_str(), &end);
  check(end == c.c_str() + c.size(), "the reference conversion takes the whole text", c);
  if (std::isinf(value)) return std::nullopt;  // ERANGE on overflow
  return value;  // on underflow the correctly rounded subnormal or zero
}

// Same value and same sign, so that -0 and 0 count as different.
inline bool sameValue(long double a, long double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace payroll::fuzz
