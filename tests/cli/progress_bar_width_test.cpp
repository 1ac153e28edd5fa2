#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/progress_bar.hpp"

namespace payroll {
namespace {

constexpr std::uint64_t Total = 180'000'000;

// The bar keeps today's form on a wide terminal and never reaches the last column of a
// narrow one, shrinking its bar, then dropping the program's name, then the bar.
TEST(ProgressBarRender, FitsEveryWidth) {
  EXPECT_EQ(ProgressBar::render(Total * 42 / 100, Total),
            "payroll-calc [============>                 ]  42% of 180 MB");
  EXPECT_EQ(ProgressBar::render(Total * 42 / 100, Total, 80),
            ProgressBar::render(Total * 42 / 100, Total));
  for (int columns = 1; columns <= 100; ++columns) {
    for (const std::uint64_t done : {std::uint64_t{0}, Total / 2, Total}) {
      const std::string text = ProgressBar::render(done, Total, columns);
      EXPECT_LT(text.size(), static_cast<std::size_t>(columns)) << columns << ": " << text;
      if (columns >= 40) {
        EXPECT_EQ(text.rfind("payroll-calc [", 0), 0u) << columns;
      }
      if (columns >= 20 && done == Total) {
        EXPECT_NE(text.find("100% of 180 MB"), std::string::npos) << columns;
      }
    }
  }
  EXPECT_EQ(ProgressBar::render(Total / 2, Total, 40), "payroll-calc [====>    ]  50% of 180 MB");
  EXPECT_EQ(ProgressBar::render(Total / 2, Total, 25), "[===>   ]  50% of 180 MB");
  EXPECT_EQ(ProgressBar::render(Total / 2, Total, 12), "50% of 180 ");
}

// A pseudo-terminal whose width the test sets, read from its master side.
class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    // No line-end translation: the test sees the bytes the bar wrote.
    termios mode{};
    ::tcgetattr(slave_, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave_, TCSANOW, &mode);
  }
  ~Terminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool open() const { return slave_ >= 0; }
  int fd() const { return slave_; }
  void setColumns(int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(slave_, TIOCSWINSZ, &size);
  }
  // Everything written to the terminal so far: a marker written after it tells when all
  // of it has come through (a terminal hands bytes on asynchronously).
  std::string drain() {
    if (::write(slave_, "\x01", 1) != 1) return "(no marker)";
    std::string out;
    char buffer[4096];
    pollfd ready{master_, POLLIN, 0};
    while (out.empty() || out.back() != '\x01') {
      if (::poll(&ready, 1, 10'000) <= 0) return out + "(timed out)";
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return out + "(ended)";
      out.append(buffer, static_cast<std::size_t>(got));
    }
    out.pop_back();
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The longest run of characters between carriage returns: what one screen line holds.
std::size_t widestLine(const std::string& written) {
  std::size_t widest = 0;
  std::size_t run = 0;
  for (const char c : written) {
    run = c == '\r' ? 0 : run + 1;
    widest = std::max(widest, run);
  }
  return widest;
}

TEST(ProgressBarOnATerminal, FitsItsWidthAndRedrawsOnAResize) {
  Terminal terminal;
  ASSERT_TRUE(terminal.open());
  terminal.setColumns(40);
  {
    ProgressBar bar(Total, terminal.fd());
    for (std::uint64_t percent = 0; percent <= 50; ++percent) bar.update(Total * percent / 100);
    const std::string narrow = terminal.drain();
    EXPECT_EQ(widestLine(narrow), 39u);
    EXPECT_EQ(narrow.find('\n'), std::string::npos);

    // A resize redraws at once, even with the same percentage, at the new width.
    terminal.setColumns(70);
    ::raise(SIGWINCH);
    bar.update(Total / 2);
    EXPECT_EQ(terminal.drain(), "\r" + ProgressBar::render(Total / 2, Total, 70));
    bar.update(Total / 2);
    EXPECT_EQ(terminal.drain(), "");

    // Narrower again: the rest of the wider bar is blanked as far as the new width allows.
    terminal.setColumns(30);
    ::raise(SIGWINCH);
    bar.update(Total / 2);
    const std::string text = ProgressBar::render(Total / 2, Total, 30);
    EXPECT_EQ(terminal.drain(), "\r" + text + std::string(29u - text.size(), ' '));
    bar.clear();
    EXPECT_EQ(terminal.drain(), "\r" + std::string(29, ' ') + "\r");
  }
  // With the bar gone, the signal has its earlier action again.
  struct sigaction action {};
  ::sigaction(SIGWINCH, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace payroll
