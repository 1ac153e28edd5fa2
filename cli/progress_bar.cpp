/*
 * Draws a one-line progress bar on a terminal descriptor, redrawn in place after a carriage
 * return. update redraws only when the percent changes or the terminal was resized; render fits
 * the bar to the width; draw blanks what a longer earlier line left; clear wipes the line so the
 * next update draws again.
 */
#include "cli/progress_bar.hpp"

#include <algorithm>

#include "cli/file_io.hpp"

namespace payroll {

namespace {

constexpr int BarWidth = 30;
// The narrowest bar drawn with the program's name before it, and without.
constexpr int NarrowestNamedBar = 8;
constexpr int NarrowestBar = 5;
constexpr std::string_view Name = "payroll-calc ";

// A zero total reads as finished, and done is capped at total so the percent stays within 0-100:
// 30 of 120 gives 25.
int percentOf(std::uint64_t done, std::uint64_t total) {
  if (total == 0) {
    return 100;
  }
  return static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
}

void writeIgnoringErrors(int fd, const std::string& text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::int64_t written = writeSome(fd, text.data() + offset, text.size() - offset);
    if (written <= 0) {
      return;
    }
    offset += static_cast<std::size_t>(written);
  }
}

// The characters a line may hold on a terminal of this width without wrapping.
std::size_t roomOf(int columns) {
  // One column is kept free so the cursor never wraps; an unknown width (zero or less) leaves the
  // line unlimited.
  return columns <= 0 ? std::string::npos : static_cast<std::size_t>(columns - 1);
}

}  // namespace

ProgressBar::ProgressBar(std::uint64_t total, int fd)
    : total_(total), fd_(fd), resizes_(fd), columns_(terminalColumns(fd)) {}

std::string ProgressBar::render(std::uint64_t done, std::uint64_t total, int columns) {
  const int percent = percentOf(done, total);
  const std::string number = std::to_string(percent);
  // "] " and the figures: " 42% of 180 MB".
  std::string figures(3 - std::min<std::size_t>(3, number.size()), ' ');
  figures.append(number);
  figures.append("% of ");
  // Megabytes round to the nearest million bytes: 1,499,999 shows as 1.
  figures.append(std::to_string((total + 500'000) / 1'000'000));
  figures.append(" MB");

  // With 80 columns the room is 79 and the full bar needs 13 + 1 + 30 + 2 + 14 = 60 for " 42% of
  // 180 MB"; narrower terminals shrink the named bar to 8, then drop the name and shrink to 5,
  // then show the figures alone.
  const std::size_t room = roomOf(columns);
  const auto barFits = [&](std::size_t name, int width) {
    return room == std::string::npos ||
           name + 1 + static_cast<std::size_t>(width) + 2 + figures.size() <= room;
  };
  std::size_t name = Name.size();
  int width = BarWidth;
  while (width > NarrowestNamedBar && !barFits(name, width)) --width;
  if (!barFits(name, width)) {
    name = 0;
    width = BarWidth;
    while (width > NarrowestBar && !barFits(name, width)) --width;
  }
  if (!barFits(name, width)) {
    return figures.substr(figures.find_first_not_of(' '), room);
  }

  // At 42% of 30 columns this gives 12 '=' then '>' and 17 spaces; at 100% the bar is all '=' with
  // no '>'.
  const int filled = percent * width / 100;
  std::string text(Name.substr(0, name));
  text.push_back('[');
  text.append(static_cast<std::size_t>(filled), '=');
  if (filled < width) {
    text.push_back('>');
    text.append(static_cast<std::size_t>(width - filled - 1), ' ');
  }
  text.append("] ");
  text.append(figures);
  return text;
}

void ProgressBar::draw(std::uint64_t done) {
  const std::string text = render(done, total_, columns_);
  std::string line = "\r" + text;
  // What is left of a longer bar drawn before is blanked, up to the width it may use now.
  const std::size_t blanks = std::min(drawnLength_, roomOf(columns_));
  if (blanks > text.size()) line.append(blanks - text.size(), ' ');
  writeIgnoringErrors(fd_, line);
  drawnLength_ = text.size();
}

void ProgressBar::update(std::uint64_t done) {
  const int percent = percentOf(done, total_);
  const bool resized = resizes_.taken();
  if (resized) columns_ = terminalColumns(fd_);
  if (percent == shown_ && !resized) {
    return;
  }
  shown_ = percent;
  draw(done);
}

// A negative shown_ means nothing is drawn; the closing carriage return puts the next output at
// the line's start.
void ProgressBar::clear() {
  if (shown_ < 0) {
    return;
  }
  const std::size_t blanks = std::min(drawnLength_, roomOf(columns_));
  writeIgnoringErrors(fd_, "\r" + std::string(blanks, ' ') + "\r");
  shown_ = -1;
  drawnLength_ = 0;
}

}  // namespace payroll
