// The desktop on Windows: Qt's windows platform is always there, and the end of a session
// reaches the program as the session manager's requests (WM_QUERYENDSESSION), not as
// signals.
#include "ui/desktop.hpp"

#include "ui/PayrollU.hpp"

namespace payroll {

void reportMissingDisplay() {}

void displayOpened() {}

ApplicationArguments::ApplicationArguments(int argc, char** argv)
    : values_(argv, argv + argc), count_(argc) {
  values_.push_back(nullptr);
}

void holdSessionSignals() {}

// No signals are held there, so none are let through while a box is open.
StartBoxSignals::StartBoxSignals() = default;
StartBoxSignals::~StartBoxSignals() = default;

void connectToSession(TForm1& form) {
  saveAtSessionEnd(form);
}

}  // namespace payroll
