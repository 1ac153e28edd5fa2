/*
 * Finds the terminal's width with TIOCGWINSZ and notes resizes through a SIGWINCH handler that
 * only sets a flag, which taken reads and clears.
 */
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "cli/terminal.hpp"

namespace payroll {

namespace {

volatile std::sig_atomic_t resized = 0;
// Holds the SIGWINCH action that the constructor replaced, for the destructor to put back; a
// second live object would overwrite it.
struct sigaction previous {};

void noteResize(int) {
  resized = 1;
}

}  // namespace

int terminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

TerminalResizes::TerminalResizes(int fd) : fd_(fd), columns_(0) {
  resized = 0;
  struct sigaction action {};
  action.sa_handler = noteResize;
  sigemptyset(&action.sa_mask);
  // A read interrupted by the signal goes on by itself.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previous);
}

TerminalResizes::~TerminalResizes() {
  ::sigaction(SIGWINCH, &previous, nullptr);
}

bool TerminalResizes::taken() {
  if (resized == 0) return false;
  resized = 0;
  return true;
}

}  // namespace payroll
