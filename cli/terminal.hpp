#pragma once

namespace payroll {

// The width in columns of the terminal that fd is on; 0 when fd is no terminal or the
// terminal gives none.
int terminalColumns(int fd);

// While an object of this type lives, resizes of the terminal are noted (on POSIX by a
// handler of SIGWINCH, on Windows by asking the console for its width). One at a time.
class TerminalResizes {
 public:
  explicit TerminalResizes(int fd);
  ~TerminalResizes();
  TerminalResizes(const TerminalResizes&) = delete;
  TerminalResizes& operator=(const TerminalResizes&) = delete;

  // Whether the terminal was resized since the last call (or since the start).
  bool taken();

 private:
  [[maybe_unused]] int fd_;       // the console asked on Windows
  [[maybe_unused]] int columns_;  // its width when last asked
};

}  // namespace payroll
