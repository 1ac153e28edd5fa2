// Windows-1252 on Linux: bytes below 0x80 and from 0xA0 are the characters of the same
// number (as in Latin-1); 0x80-0x9F are the table below. The five bytes Windows-1252 leaves
// undefined stand, as on Windows, for the control characters of their number, so that
// every byte reads and goes back unchanged.
#include <QChar>
#include <array>
#include <cstddef>

#include "ui/code_page.hpp"

namespace payroll {
namespace {

constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The byte of `c`, or -1 when the code page has none.
int byteOf(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (std::size_t i = 0; i < High.size(); ++i) {
    if (High[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

}  // namespace

QString fromBytes(const std::string& text) {
  QString decoded(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const char16_t c = byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80u] : char16_t{byte};
    decoded[static_cast<qsizetype>(i)] = QChar(c);
  }
  return decoded;
}

bool codePageHolds(const QString& text) {
  for (const QChar c : text) {
    if (byteOf(c.unicode()) < 0) return false;
  }
  return true;
}

std::string toBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    const int byte = byteOf(c.unicode());
    if (byte < 0) throw UnheldCharacter();
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

}  // namespace payroll
