#include "cli/progress_bar.hpp"

#include <unistd.h>

#include <algorithm>

#include "cli/posix_io.hpp"

namespace payroll {

namespace {

constexpr int BarWidth = 30;

int percentOf(std::uint64_t done, std::uint64_t total) {
  if (total == 0) {
    return 100;
  }
  return static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
}

void writeIgnoringErrors(int fd, const std::string& text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const ssize_t written = ::write(fd, text.data() + offset, ioCount(text.size() - offset));
    if (written <= 0) {
      return;
    }
    offset += static_cast<std::size_t>(written);
  }
}

}  // namespace

ProgressBar::ProgressBar(std::uint64_t total, int fd) : total_(total), fd_(fd) {}

std::string ProgressBar::render(std::uint64_t done, std::uint64_t total) {
  const int percent = percentOf(done, total);
  const int filled = percent * BarWidth / 100;
  std::string text = "payroll-calc [";
  text.append(static_cast<std::size_t>(filled), '=');
  if (filled < BarWidth) {
    text.push_back('>');
    text.append(static_cast<std::size_t>(BarWidth - filled - 1), ' ');
  }
  const std::string number = std::to_string(percent);
  text.append("] ");
  text.append(3 - std::min<std::size_t>(3, number.size()), ' ');
  text.append(number);
  text.append("% of ");
  text.append(std::to_string((total + 500'000) / 1'000'000));
  text.append(" MB");
  return text;
}

void ProgressBar::update(std::uint64_t done) {
  const int percent = percentOf(done, total_);
  if (percent == shown_) {
    return;
  }
  shown_ = percent;
  writeIgnoringErrors(fd_, "\r" + render(done, total_));
}

void ProgressBar::clear() {
  if (shown_ < 0) {
    return;
  }
  writeIgnoringErrors(fd_, "\r" + std::string(render(total_, total_).size(), ' ') + "\r");
  shown_ = -1;
}

}  // namespace payroll
