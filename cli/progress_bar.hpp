#pragma once

#include <cstdint>
#include <string>

namespace payroll {

// A one-line progress bar drawn on a terminal: "payroll-calc [=====>     ]  42% of 180 MB".
// It is redrawn only when the whole percentage changes, so a long run costs a hundred
// writes. Write failures are ignored: the bar is no part of the results.
class ProgressBar {
 public:
  ProgressBar(std::uint64_t total, int fd);
  void update(std::uint64_t done);
  // Erases the bar, leaving the cursor at the start of the empty line.
  void clear();

  // The bar's text for done bytes of total, without the carriage return.
  static std::string render(std::uint64_t done, std::uint64_t total);

 private:
  std::uint64_t total_;
  int fd_;
  int shown_ = -1;  // the percentage on screen, -1 before the first draw
};

}  // namespace payroll
