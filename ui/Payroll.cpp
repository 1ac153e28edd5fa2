// The program: the application object, the calculator window and the event loop, started in
// the order that paints the window soonest. Whatever the window does not need before it is
// painted is left out of the start or put after the first paint; bench/startup_profile.sh
// shows where the start's instructions go. Each platform's side of the start is in
// program_start.hpp.
#include <QApplication>

#include "ui/PayrollU.hpp"
#include "ui/desktop.hpp"
#include "ui/program_start.hpp"

namespace {

// Qt loads a plugin for image formats, icon engines or OpenGL the first time something asks
// for one, and its style asks when it paints the first group box frame: reading one of its own
// PNG pictures, Qt's image reader first loads every image format plugin (GIF, ICO, JPEG, and
// SVG with the Qt SVG library) to ask each whether it reads the file, and then reads it
// itself. The program draws PNG pictures only (its icon, the style's frames, the icons of the
// message boxes), which Qt reads without a plugin, and no SVG icon and no OpenGL. So on X,
// once the start has loaded the plugins it needs (the platform, the input method, the style,
// which may come from a plugin when -style or QT_STYLE_OVERRIDE names one), Qt looks for no
// plugin again. Under Wayland Qt loads the window's decorations and shell integration as
// plugins later on, so the plugins stay within reach there.
void loadNoMorePlugins() {
  QApplication::style();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    QCoreApplication::setLibraryPaths({});
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  payroll::holdSessionSignals();
  payroll::reportMissingDisplay();
  payroll::ProgramStart start(argc, argv);
  QApplication application(start.count(), start.values());
  payroll::displayOpened();
  start.applicationMade();
  // The menu entry's name (example.talvex.Payroll.desktop): desktops that match windows to
  // entries by it (Wayland's app id, start-up notification) show the entry's name and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.talvex.Payroll"));
  loadNoMorePlugins();
  start.beforeWindow();
  payroll::TForm1 form;
  form.show();
  payroll::connectToSession(form);
  start.windowShown(form);
  return QApplication::exec();
}
