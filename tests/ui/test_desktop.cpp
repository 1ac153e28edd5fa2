// The window on a desktop: the platform it asks Qt for, and the end of the session
// through signals, which close it the ordinary way so that it saves.
#include <QtTest>
#include <csignal>
#include <cstdlib>

#include "ui/desktop.hpp"
#include "window_fixture.hpp"

using namespace payroll;

namespace {

// Sets an environment variable for one scope; an empty value unsets it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    if (value.isEmpty()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  ~ScopedVariable() {
    if (had_) {
      qputenv(name_, previous_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  QByteArray previous_;
};

}  // namespace

class TestDesktop : public WindowTest {
  Q_OBJECT

 private slots:
  void platformChoice_data() {
    QTest::addColumn<QByteArray>("platform");  // QT_QPA_PLATFORM, empty for unset
    QTest::addColumn<QByteArray>("display");   // DISPLAY, empty for unset
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("passed");
    QTest::newRow("an X display: X first, Wayland as the fallback")
        << QByteArray() << QByteArray(":1") << QStringList({"Payroll"})
        << QStringList({"Payroll", "-platform", "xcb;wayland"});
    QTest::newRow("other arguments keep their order")
        << QByteArray() << QByteArray(":1") << QStringList({"Payroll", "-session", "a_b"})
        << QStringList({"Payroll", "-platform", "xcb;wayland", "-session", "a_b"});
    QTest::newRow("no X display: Qt's own choice")
        << QByteArray() << QByteArray() << QStringList({"Payroll"}) << QStringList({"Payroll"});
    QTest::newRow("the user's variable wins")
        << QByteArray("wayland") << QByteArray(":1") << QStringList({"Payroll"})
        << QStringList({"Payroll"});
    QTest::newRow("the user's argument wins")
        << QByteArray() << QByteArray(":1") << QStringList({"Payroll", "-platform", "wayland"})
        << QStringList({"Payroll", "-platform", "wayland"});
    QTest::newRow("also with two dashes")
        << QByteArray() << QByteArray(":1") << QStringList({"Payroll", "--platform", "wayland"})
        << QStringList({"Payroll", "--platform", "wayland"});
  }
  void platformChoice() {
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QStringList, given);
    QFETCH(QStringList, passed);
    const ScopedVariable platformVariable("QT_QPA_PLATFORM", platform);
    const ScopedVariable displayVariable("DISPLAY", display);
    std::vector<QByteArray> storage;
    for (const QString& argument : given) storage.push_back(argument.toLatin1());
    std::vector<char*> argv;
    for (QByteArray& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ApplicationArguments arguments(static_cast<int>(given.size()), argv.data());
    QStringList result;
    for (int i = 0; i < arguments.count(); ++i)
      result << QString::fromLatin1(arguments.values()[i]);
    QCOMPARE(result, passed);
    QCOMPARE(arguments.values()[arguments.count()], nullptr);
  }

  // The signal handler only wakes the event loop; the window then closes as if the user
  // had closed it, and saves.
  void signalClosesTheWindowAndSaves_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void signalClosesTheWindowAndSaves() {
    QFETCH(int, number);
    TForm1& form = fixture->start();
    connectToSession(form);
    form.Edit1->setText(QStringLiteral("123.45"));
    std::raise(number);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
    QCOMPARE(WindowFixture::readSettings(),
             QByteArray("20\r\n20\r\n123.45\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n"));
    QVERIFY(fixture->recorder.log.isEmpty());
  }

  // A failed save is reported while the window closes; a second signal that arrives while
  // the report is open neither starts another save nor ends the first one early.
  void secondSignalDuringAFailedSaveChangesNothing() {
    TForm1& form = fixture->start();
    connectToSession(form);
    QDir().mkdir(QString::fromLatin1(SettingsFileName));  // a folder cannot be replaced
    int boxes = 0;
    fixture->recorder.onBox = [&] {
      ++boxes;
      std::raise(SIGTERM);
      // The box's own event loop would deliver the wake-up now.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    };
    std::raise(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
    QCOMPARE(boxes, 1);
    QCOMPARE(fixture->recorder.log.size(), 1);
    QVERIFY(fixture->recorder.log[0].startsWith("error " + applicationTitle() + "|"));
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestDesktop)

#include "test_desktop.moc"
