#pragma once

#include <cstdint>
#include <string>

#include "cli/terminal.hpp"

namespace payroll {

// A one-line progress bar drawn on a terminal: "payroll-calc [=====>     ]  42% of 180 MB".
// It is redrawn only when the whole percentage changes, so a long run costs a hundred
// writes, and when the terminal is resized. It fits the terminal's width: the line never
// reaches the last column, so it never wraps. Write failures are ignored: the bar is no
// part of the results.
class ProgressBar {
 public:
  ProgressBar(std::uint64_t total, int fd);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  void update(std::uint64_t done);
  // Erases the bar, leaving the cursor at the start of the empty line.
  void clear();

  // The bar's text for done bytes of total, without the carriage return, for a terminal of
  // columns columns (0: of any width): at most columns - 1 characters. A narrow terminal
  // gets a shorter bar, then no program name, then the figures alone, cut at the width.
  static std::string render(std::uint64_t done, std::uint64_t total, int columns = 0);

 private:
  void draw(std::uint64_t done);

  std::uint64_t total_;
  int fd_;
  TerminalResizes resizes_;
  int columns_;
  int shown_ = -1;               // the percentage on screen, -1 before the first draw
  std::size_t drawnLength_ = 0;  // the characters of the bar on screen
};

}  // namespace payroll
