// The program: the application object, the calculator window and the event loop.
#include <QApplication>
#include <QIcon>

#include "ui/PayrollU.hpp"
#include "ui/desktop.hpp"

int main(int argc, char* argv[]) {
  payroll::holdSessionSignals();
  payroll::reportMissingDisplay();
  payroll::ApplicationArguments arguments(argc, argv);
  QApplication application(arguments.count(), arguments.values());
  // The menu entry's name (example.talvex.Payroll.desktop): desktops that match windows to
  // entries by it (Wayland's app id, start-up notification) show the entry's name and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.talvex.Payroll"));
  // Every rendering, so that each size shows the drawing made for it, not a scaled one.
  application.setWindowIcon([] {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
  }());
  payroll::TForm1 form;
  form.show();
  payroll::connectToSession(form);
  return QApplication::exec();
}
