// The system's ANSI code page on Windows, through the system's own conversions. A program
// whose manifest declares UTF-8 as its code page sees UTF-8 as its ANSI code page; the
// settings file stays in the system locale's single-byte code page all the same, so that a
// file reads the same whatever the manifest says.
#include <windows.h>

#include <QString>
#include <cstddef>

#include "ui/code_page.hpp"

namespace payroll {
namespace {

UINT fileCodePage() {
  static const UINT codePage = [] {
    UINT chosen = GetACP();
    if (chosen == CP_UTF8) {
      DWORD systemDefault = 0;
      if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                         reinterpret_cast<LPWSTR>(&systemDefault),
                         sizeof systemDefault / sizeof(wchar_t)) != 0) {
        chosen = systemDefault;
      }
      // A locale with no ANSI code page of its own (Unicode only): Windows-1252, as on Linux.
      if (chosen == CP_ACP || chosen == CP_UTF8) chosen = 1252;
    }
    return chosen;
  }();
  return codePage;
}

const wchar_t* wide(const QString& text) {
  return reinterpret_cast<const wchar_t*>(text.utf16());
}

// The bytes of `text`, or false when a character has none in the code page. The system's
// best fit (ł as l, ∞ as 8) is not used: a character is either held or refused.
bool encode(const QString& text, std::string* bytes) {
  if (text.isEmpty()) return true;
  BOOL usedDefault = FALSE;
  const int length =
      WideCharToMultiByte(fileCodePage(), WC_NO_BEST_FIT_CHARS, wide(text),
                          static_cast<int>(text.size()), nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  if (bytes == nullptr) return true;
  bytes->resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(fileCodePage(), WC_NO_BEST_FIT_CHARS, wide(text),
                      static_cast<int>(text.size()), bytes->data(), length, nullptr, &usedDefault);
  return !usedDefault;
}

}  // namespace

QString fromBytes(const std::string& text) {
  if (text.empty()) return QString();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(fileCodePage(), 0, text.data(), size, nullptr, 0);
  QString decoded(length, Qt::Uninitialized);
  MultiByteToWideChar(fileCodePage(), 0, text.data(), size,
                      reinterpret_cast<wchar_t*>(decoded.data()), length);
  return decoded;
}

bool codePageHolds(const QString& text) {
  return encode(text, nullptr);
}

std::string toBytes(const QString& text) {
  std::string bytes;
  if (!encode(text, &bytes)) throw UnheldCharacter();
  return bytes;
}

}  // namespace payroll
