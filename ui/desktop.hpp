#pragma once

#include <vector>

// The window on its desktop: the platform Qt is asked for, a start without a display, and the
// end of the session. desktop_linux.cpp is the Linux side (X or Wayland, POSIX signals, the
// session manager); desktop_windows.cpp the Windows side, where Qt's windows platform is
// always there and the end of a session comes as the session manager's requests alone;
// session_end.cpp what both share.

namespace payroll {

class TForm1;

// The command line for the application object. On Linux, when the desktop offers an X
// display (an X session, or XWayland in a Wayland session) and the user chose no platform
// (QT_QPA_PLATFORM unset or empty, no -platform argument), it asks Qt for its X platform,
// falling back to Wayland: only on X does the window manager put the window at the stored
// position and keep it on top. On Windows it is the command line as given. The strings of
// `argv` must outlive the application object, as this object must.
class ApplicationArguments {
 public:
  ApplicationArguments(int argc, char** argv);
  ApplicationArguments(const ApplicationArguments&) = delete;
  ApplicationArguments& operator=(const ApplicationArguments&) = delete;

  // For QApplication(int& argc, char** argv), which may remove the arguments it consumes.
  int& count() { return count_; }
  char** values() { return values_.data(); }

 private:
  std::vector<char*> values_;  // ends with a null pointer, as argv does
  int count_ = 0;
};

// On Linux, makes a start without any display to open end with status 1 and one line on
// standard error, "Payroll: cannot open a display", with the platforms Qt tried and the
// display each looked for ("tried xcb with DISPLAY not set"), in place of Qt's abort with
// its advice to reinstall. Call it in main before the application object is made; every
// other message goes on to the handler that was in place before. On Windows, where there is
// always a display, it does nothing. Qt's own messages while it looks for a display are
// held back meanwhile, so that the program's line is the only one: call displayOpened once
// the application object has been made.
void reportMissingDisplay();

// Passes the messages that reportMissingDisplay held back on, in order, to the handler that
// was in place before, and every later message at once.
void displayOpened();

// Ties the shown window to the end of the session; call it once the window has been shown.
// The session manager's save request (to commit data or to save state) runs the same save
// as closing the window (FormClose). On Linux, SIGTERM, SIGHUP and SIGINT also close the
// window the ordinary way, from the event loop, so that FormClose saves and the program ends
// with status 0; signals that arrive while it closes change nothing, so a save and the
// report of its failure always run to their end. A signal that the program's parent set to
// be ignored (nohup, a background job) stays ignored.
void connectToSession(TForm1& form);

// The part of connectToSession that every platform shares: the session manager's save
// request (to commit data or to save state) runs the same save as closing the window.
void saveAtSessionEnd(TForm1& form);

// On Linux, holds SIGTERM, SIGHUP and SIGINT back from the start (call it first in main,
// before any thread is started) until connectToSession is ready for them: a signal that
// arrives while the window is being created and shown is handled once it has been shown,
// unless a box is open meanwhile (StartBoxSignals). On Windows it does nothing.
void holdSessionSignals();

// For the life of the object, while a box is open before connectToSession has run (an
// error box of the loads that make and show the window), lets the held signals through
// with their default action: a signal then ends the program at once, with nothing typed yet
// to save, instead of waiting until the box is closed. Afterwards, and on Windows, it does
// nothing.
class StartBoxSignals {
 public:
  StartBoxSignals();
  StartBoxSignals(const StartBoxSignals&) = delete;
  StartBoxSignals& operator=(const StartBoxSignals&) = delete;
  ~StartBoxSignals();

 private:
  bool released_ = false;
};

}  // namespace payroll
