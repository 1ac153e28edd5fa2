#pragma once

// The single-byte character set in which the window's texts reach the settings file and the
// engine: the system's ANSI code page on Windows (code_page_windows.cpp), Windows-1252 on
// Linux (code_page_linux.cpp), which holds every printable character of Latin-1 at the same
// byte and more in 0x80-0x9F (the euro sign at 0x80). A file written in Latin-1 therefore
// reads the same.

#include <QString>
#include <stdexcept>
#include <string>

namespace payroll {

// The text that `text`'s bytes stand for. Every byte stands for a character, so every file
// reads, and the text goes back to the same bytes.
QString fromBytes(const std::string& text);

// Whether every character of `text` has a byte in the code page. The input boxes accept no
// character that it cannot hold.
bool codePageHolds(const QString& text);

// The bytes of `text` in the code page. Throws UnheldCharacter when a character of `text`
// has none: no character is ever turned into another one (such as "?").
std::string toBytes(const QString& text);

class UnheldCharacter : public std::runtime_error {
 public:
  UnheldCharacter() : std::runtime_error("The text holds a character the code page lacks") {}
};

}  // namespace payroll
