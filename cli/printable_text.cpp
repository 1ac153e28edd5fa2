/*
 * Turns text in a given encoding into UTF-8 a terminal can show, writing control bytes and
 * undecodable bytes as \xHH. printableText walks the text once: byte by byte for the single-byte
 * encodings, sequence by sequence for UTF-8.
 */
#include "cli/printable_text.hpp"

#include <array>
#include <cstdint>

namespace payroll {

namespace {

// The characters Windows-1252 has in 0x80-0x9F, 0 for its five unassigned bytes.
constexpr std::array<std::uint16_t, 32> Windows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendEscaped(std::string& out, unsigned char byte) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  out.append("\\x");
  out.push_back(Digits[byte >> 4]);
  out.push_back(Digits[byte & 0xF]);
}

// Writes at most three bytes, enough for what the single-byte path passes (a byte or a 16-bit
// table entry): 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

bool isControl(std::uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

}  // namespace

std::string printableText(std::string_view text, TextEncoding encoding) {
  std::string out;
  out.reserve(text.size());
  const bool singleByte = encoding == TextEncoding::Windows1252 || encoding == TextEncoding::Latin1;
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (singleByte) {
      std::uint32_t codePoint = byte;
      // Only Windows-1252 remaps 0x80-0x9F; under Latin-1 those bytes stay C1 controls and are
      // escaped, and a zero table entry marks a byte with no character.
      if (encoding == TextEncoding::Windows1252 && byte >= 0x80 && byte < 0xA0) {
        codePoint = Windows1252High[byte - 0x80];
      }
      if (codePoint == 0 || isControl(codePoint)) {
        appendEscaped(out, byte);
      } else {
        appendUtf8(out, codePoint);
      }
      text.remove_prefix(1);
      continue;
    }
    std::uint32_t codePoint = 0;
    const std::size_t length = utf8SequenceAt(text, codePoint);
    // Any other encoding is read as UTF-8: an invalid sequence (length 0) escapes one byte and
    // resumes at the next, and a valid control escapes all its bytes.
    if (length == 0 || isControl(codePoint)) {
      for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
        appendEscaped(out, static_cast<unsigned char>(text[i]));
      }
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace payroll
