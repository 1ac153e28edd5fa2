/*
 * Drives the X server over an Xlib connection of its own, beside the application's Qt connection.
 * press() turns a Qt key into a keysym with keySymbol(), then into the server's keycode, and has
 * XTEST fake the modifiers, the key and their releases. pressAndWait() adds a ReleaseWatch on the
 * application and runs Qt's event loop until that keycode's release comes back through Qt.
 * frameOnScreen() and workArea() read window-manager properties through cardinals(). The
 * constructor opens the connection and stops the process when there is no display or no XTEST; the
 * destructor closes it.
 */
#include "x_server.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <utility>
#include <vector>

namespace payroll {

namespace {

// Counts the releases of one key code that reach any object of the application.
class ReleaseWatch final : public QObject {
 public:
  // A filter on the application object sees the events sent to every object in it; Qt removes the
  // filter when the watch is destroyed.
  explicit ReleaseWatch(unsigned code) : code_(code) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // On the xcb platform a key event's native scan code is the X keycode, so it matches the code
    // that XTEST sent.
    if (event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->nativeScanCode() == code_) {
      seen = true;
    }
    // Returning false lets the event go on to its receiver.
    return false;
  }
  bool seen = false;

 private:
  unsigned code_;
};

}  // namespace

}  // namespace payroll

// After all code that uses Qt: Xlib defines None, Bool, Status, KeyPress and more as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace payroll {

namespace {

// Qt's letters, digits and F keys run in the same order as the keysyms, so an offset maps them:
// Qt::Key_C is Key_A + 2 and gives XK_a + 2, that is XK_c. Letters map to lower-case keysyms, so a
// capital needs Shift in the modifiers.
KeySym keySymbol(Qt::Key key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + KeySym(key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return XK_0 + KeySym(key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return XK_F1 + KeySym(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Minus:
      return XK_minus;
    case Qt::Key_Period:
      return XK_period;
    case Qt::Key_Tab:
      return XK_Tab;
    case Qt::Key_Return:
      return XK_Return;
    case Qt::Key_Escape:
      return XK_Escape;
    case Qt::Key_End:
      return XK_End;
    default:
      return NoSymbol;
  }
}

// The first `count` numbers of the CARDINAL property `name` of `window`; empty when it is
// not there.
std::vector<long> cardinals(Display* display, Window window, const char* name, long count) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  const Atom property = XInternAtom(display, name, False);
  // The length is counted in 32-bit units, so exactly `count` numbers are asked for. The type, the
  // format and the item count must all match, or the result stays empty.
  if (XGetWindowProperty(display, window, property, 0, count, False, XA_CARDINAL, &type, &format,
                         &items, &left, &data) == Success &&
      type == XA_CARDINAL && format == 32 && items >= static_cast<unsigned long>(count)) {
    // Xlib returns format-32 data as an array of long, even where long is 64 bits wide.
    const auto* numbers = reinterpret_cast<const long*>(data);
    values.assign(numbers, numbers + count);
  }
  // The buffer can be allocated even when the checks fail, so it is freed on every path.
  if (data != nullptr) XFree(data);
  return values;
}

}  // namespace

XServer::XServer() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) qFatal("XServer: cannot open the display");
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    qFatal("XServer: the X server has no XTEST extension");
  }
}

XServer::~XServer() {
  XCloseDisplay(display_);
}

bool XServer::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  const KeySym symbol = keySymbol(key);
  // Code 0 means there is no keycode: the key has no keysym here, or the server's keyboard map has
  // no key for it.
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
  if (code == 0) return false;
  std::vector<KeyCode> held;
  const std::pair<Qt::KeyboardModifier, KeySym> modifierKeys[] = {
      {Qt::ShiftModifier, XK_Shift_L},
      {Qt::ControlModifier, XK_Control_L},
      {Qt::AltModifier, XK_Alt_L},
      {Qt::MetaModifier, XK_Super_L}};
  for (const auto& [modifier, modifierSymbol] : modifierKeys) {
    if (modifiers & modifier) held.push_back(XKeysymToKeycode(display_, modifierSymbol));
  }
  // Modifiers go down in the order Shift, Ctrl, Alt, Meta, and come up in reverse after the key's
  // own release, so the key arrives with all of them held.
  for (const KeyCode modifier : held) XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  }
  // XSync waits until the server has handled every faked event.
  XSync(display_, False);
  return true;
}

bool XServer::pressAndWait(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  const KeySym symbol = keySymbol(key);
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
  // The watch is installed before the key is sent, so it can catch the release once events are
  // processed.
  ReleaseWatch watch(code);
  if (!press(key, modifiers)) return false;
  const QDeadlineTimer deadline(5000);
  // Events are handled in slices of at most 20 ms until the release has been seen or 5000 ms have
  // passed.
  while (!watch.seen && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return watch.seen;
}

QRect XServer::frameOnScreen(unsigned long client) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, client, &attributes) == 0) return {};
  int x = 0, y = 0;
  Window child = None;
  // Translating the client's origin to the root window gives its place on the screen, however
  // deeply frame windows nest it.
  XTranslateCoordinates(display_, client, attributes.root, 0, 0, &x, &y, &child);
  QRect frame(x, y, attributes.width, attributes.height);
  // left, right, top, bottom
  const std::vector<long> extents = cardinals(display_, client, "_NET_FRAME_EXTENTS", 4);
  if (!extents.empty()) {
    // The extents come as left, right, top, bottom. A client at (100, 50) of 300 x 200 with
    // extents 2, 2, 30, 2 gives a frame at (98, 20) of 304 x 232. Without the property, the
    // client's own rectangle is returned.
    frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
  }
  return frame;
}

QRect XServer::workArea() {
  const Window root = DefaultRootWindow(display_);
  const std::vector<long> area = cardinals(display_, root, "_NET_WORKAREA", 4);
  // The first four numbers are the x, y, width and height of the first desktop's work area.
  if (!area.empty()) return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
  XWindowAttributes attributes{};
  // Without the property, the whole root window is returned.
  XGetWindowAttributes(display_, root, &attributes);
  return QRect(0, 0, attributes.width, attributes.height);
}

}  // namespace payroll
