#pragma once

#include <QApplication>
#include <QByteArray>
#include <QtTest>
#include <chrono>

namespace payroll::test {

// Runs the QtTest class `Test` in a QApplication. Test runs outside CTest (by hand, under a
// debugger) have none of its environment, so the defaults are set here, each unless the
// environment already gives one: the offscreen platform, and a function timeout, so that a
// box that nobody closes fails its test function instead of hanging the whole run. A class
// that must prepare the process before the application starts (its fonts, say) does so in
// a static `beforeApplication()`.
template <class Test>
int runQtTest(int argc, char* argv[], std::chrono::milliseconds functionTimeout) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT")) {
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(functionTimeout.count()));
  }
  if constexpr (requires { Test::beforeApplication(); }) Test::beforeApplication();
  QApplication application(argc, argv);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace payroll::test

// The main() of a QtTest program whose test functions each fail after `functionTimeout`
// (a std::chrono duration).
#define PAYROLL_QTEST_MAIN(Test, functionTimeout)                       \
  int main(int argc, char* argv[]) {                                    \
    return payroll::test::runQtTest<Test>(argc, argv, functionTimeout); \
  }
