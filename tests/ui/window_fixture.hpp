#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>

#include "PayrollU.hpp"
#include "qt_test_main.hpp"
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

// The main() of a window test: a box that nobody closes fails its test function in 20 s.
#define PAYROLL_WINDOW_TEST_MAIN(TestClass) PAYROLL_QTEST_MAIN(TestClass, std::chrono::seconds(20))
