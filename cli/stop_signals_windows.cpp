// The signals that end a run on Windows (stop_signals.hpp). Windows has no SIGHUP and no
// SIGXFSZ: a write past what the disk takes fails.

#include <windows.h>

#include <csignal>
#include <initializer_list>

#include "cli/stop_signals.hpp"

namespace payroll {

namespace {

void (*consoleStopHandler)(int) = nullptr;

// Closing the console window (or logging off) ends the process once this returns, or after
// a few seconds: the run is asked to end as by SIGTERM, and this waits for it to.
BOOL WINAPI consoleClosed(DWORD event) {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;  // Ctrl+C and Ctrl+Break: the C library's handlers raise SIGINT and SIGBREAK
  }
  if (consoleStopHandler != nullptr) consoleStopHandler(SIGTERM);
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// The C library sets a signal back to its default before calling its handler, so a second
// one ends the program at once.
void catchStopSignals(void (*handler)(int)) {
  for (const int signal : {SIGTERM, SIGINT, SIGBREAK}) std::signal(signal, handler);
  if (consoleStopHandler == nullptr) SetConsoleCtrlHandler(consoleClosed, TRUE);
  consoleStopHandler = handler;
}

}  // namespace payroll
