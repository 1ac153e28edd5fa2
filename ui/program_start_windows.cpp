// The program's start on Windows: Qt's windows platform and theme are the only ones, and
// the program's icon resource is the window class's icon (taskbar, Alt+Tab); a window icon
// set through Qt would also put it in the dialog frame's caption.
#include <vector>

#include "ui/desktop.hpp"
#include "ui/program_start.hpp"

namespace payroll {

struct ProgramStart::State {
  State(int argc, char** argv) : arguments(argc, argv) {}
  ApplicationArguments arguments;
};

ProgramStart::ProgramStart(int argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {}

ProgramStart::~ProgramStart() = default;

int& ProgramStart::count() {
  return state_->arguments.count();
}

char** ProgramStart::values() {
  return state_->arguments.values();
}

void ProgramStart::applicationMade() {}

void ProgramStart::beforeWindow() {}

void ProgramStart::windowShown(QWidget&) {}

}  // namespace payroll
