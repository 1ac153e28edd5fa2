#pragma once

// The signals that ask payroll-calc to end a run, as each platform has them:
// stop_signals_posix.cpp and stop_signals_windows.cpp.

namespace payroll {

// Has handler called for each signal that ends a run: SIGTERM, SIGINT and SIGHUP on POSIX;
// SIGTERM, Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK) and the console closing (as SIGTERM) on
// Windows. Each signal is caught once: a second one ends the program at once. A blocked
// read or write returns on a signal, and a write past a file size limit fails instead of
// ending the program.
void catchStopSignals(void (*handler)(int));

}  // namespace payroll
