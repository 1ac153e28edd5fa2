#pragma once

// What the program entry (Payroll.cpp) does differently on each platform around the
// application object: program_start_linux.cpp and program_start_windows.cpp, one of them
// chosen in ui/CMakeLists.txt.

#include <memory>

class QWidget;

namespace payroll {

// The platform's side of the start, made first in main, before the application object.
// On Linux it loads fontconfig's configuration on a thread of its own while Qt starts, asks
// Qt for its built-in theme in place of the desktop's theme plugin, and chooses the X or the
// Wayland platform (ApplicationArguments, desktop.hpp). On Windows it passes the command
// line on as it is.
class ProgramStart {
 public:
  ProgramStart(int argc, char** argv);
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;
  ~ProgramStart();

  // For QApplication(int& argc, char** argv); valid for the life of this object.
  int& count();
  char** values();

  // Call once the application object has been made.
  void applicationMade();
  // Call before the window is made: waits for whatever the window needs from the start.
  void beforeWindow();
  // Call once the window has been shown. On Linux it gives the window its icon after the
  // first paint; on Windows the program's icon resource is the window's icon already.
  void windowShown(QWidget& window);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace payroll
