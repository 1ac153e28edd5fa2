#pragma once

#include <QRect>
#include <Qt>

struct _XDisplay;  // Xlib's Display

namespace payroll {

// The X server itself, beside Qt, through a connection of its own to the same display
// (the application must be on the xcb platform):
// - keys pressed on the server (its XTEST extension), as a keyboard presses them: the
//   window manager and Qt's X platform see them as they see a user's, and Qt's X platform
//   gives them their text (Alt+O comes with "o");
// - where windows stand on the screen, as the server and the window manager say, in the
//   server's pixels: Qt's own view of a box's frame can lag behind the window manager's.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Holds `modifiers` (Shift, Ctrl, Alt, and Meta on the Super key), presses and releases
  // `key`, lets go of the modifiers, and waits until the X server has sent all of it.
  // Keys: the letters, the digits, minus, full stop, F1 to F12, Tab, Return, Escape, End.
  // False for any other key.
  [[nodiscard]] bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // Presses like press(), then handles the application's events until it has received the
  // release of `key` (at most five seconds). False when it never arrives, as when the key
  // closed the window it went to.
  [[nodiscard]] bool pressAndWait(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // The outer frame of the top-level window `client` (a window Qt made): its place on the
  // screen grown by the frame extents the window manager declares (_NET_FRAME_EXTENTS).
  QRect frameOnScreen(unsigned long client);
  // The work area the window manager declares (_NET_WORKAREA): the screen less its panels.
  QRect workArea();

 private:
  _XDisplay* display_;
};

}  // namespace payroll
