#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>

#include "qt_test_main.hpp"
#include "recording_platform.hpp"
#include "ui/PayrollU.hpp"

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

  // Replaces the text of the window's edit box `box` (its object name) as the user does:
  // select everything in it, then type `text` over it, key by key. False when the window
  // has no such box or the box does not then hold exactly `text`.
  [[nodiscard]] bool type(const char* box, const QString& text) const {
    auto* edit = form->findChild<QLineEdit*>(QLatin1String(box));
    if (edit == nullptr) return false;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, text);
    }
    return edit->text() == text;
  }

  QTemporaryDir folder;
  QString previous;
  RecordingPlatform recorder;
  std::unique_ptr<TForm1> form;
};

// The base of the window test classes: every test function gets a fresh fixture, dropped
// (window, folder and all) when it ends. A class with more to undo calls cleanup() from its
// own.
class WindowTest : public QObject {
  Q_OBJECT

 protected:
  std::unique_ptr<WindowFixture> fixture;

 protected slots:
  void init();
  void cleanup();
};

}  // namespace payroll

// The main() of a window test: a box that nobody closes fails its test function in 20 s.
#define PAYROLL_WINDOW_TEST_MAIN(TestClass) PAYROLL_QTEST_MAIN(TestClass, std::chrono::seconds(20))
