// The signals that end a run on POSIX (stop_signals.hpp).

#include <signal.h>

#include <csignal>
#include <initializer_list>

#include "cli/stop_signals.hpp"

namespace payroll {

// A write past the file size limit fails with EFBIG instead of killing the process.
void catchStopSignals(void (*handler)(int)) {
  struct sigaction stop {};
  stop.sa_handler = handler;
  stop.sa_flags = static_cast<int>(SA_RESETHAND);  // no SA_RESTART: a blocked read or write returns
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &stop, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace payroll
