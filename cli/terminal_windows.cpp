#include <windows.h>

#include <io.h>

#include "cli/terminal.hpp"

namespace payroll {

int terminalColumns(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  if (handle == -1) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(handle), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// The console sends no signal on a resize: its width is asked for at each call, which comes
// once for each block of input read.
TerminalResizes::TerminalResizes(int fd) : fd_(fd), columns_(terminalColumns(fd)) {}

TerminalResizes::~TerminalResizes() = default;

bool TerminalResizes::taken() {
  const int columns = terminalColumns(fd_);
  if (columns == columns_) return false;
  columns_ = columns;
  return true;
}

}  // namespace payroll
