#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "PayrollU.hpp"
#include "recording_platform.hpp"

namespace payroll {

// Every test starts in a fresh empty working directory with the process-wide values at
// their start values and a recording platform installed.
struct WindowFixture {
  WindowFixture() {
    previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    SSRate = "6.2";
    StoredTop = 20;
    StoredLeft = 20;
  }
  ~WindowFixture() {
    form.reset();
    QDir::setCurrent(previous);
  }

  static void writeSettings(const QByteArray& bytes) {
    QFile file(QString::fromLatin1(SettingsFileName));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  }
  static QByteArray readSettings() {
    QFile file(QString::fromLatin1(SettingsFileName));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }

  // Creates the window (its creation loads the settings) and shows it (loads them again).
  TForm1& start() {
    form = std::make_unique<TForm1>();
    form->show();
    return *form;
  }

  QTemporaryDir folder;
  QString previous;
  RecordingPlatform recorder;
  std::unique_ptr<TForm1> form;
};

}  // namespace payroll

// The main() of a window test. Test discovery and plain runs happen without the test's
// environment, so the offscreen platform is chosen here unless another one is.
#define PAYROLL_WINDOW_TEST_MAIN(TestClass)                                                      \
  int main(int argc, char* argv[]) {                                                             \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication application(argc, argv);                                                        \
    TestClass test;                                                                              \
    return QTest::qExec(&test, argc, argv);                                                      \
  }
