// A settings file the window could not load whole is kept as Payroll.fig.bad when the window
// closes and saves over it; one it loaded whole is replaced without a copy.

#include <QApplication>
#include <QFile>
#include <QtTest>

#include "settings/settings_format.hpp"
#include "window_fixture.hpp"

using namespace payroll;

namespace {

QByteArray bytesOf(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return "(missing)";
  return file.readAll();
}

}  // namespace

class TestUnreadSettings : public WindowTest {
  Q_OBJECT

 private slots:
  void closingKeepsWhatTheLoadCouldNotRead_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("failure");  // the message of each load, empty when it loads whole
    QTest::newRow("a bad number on line 1 before seven good lines")
        << QByteArray("abc\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n")
        << QStringLiteral("Invalid numeric input");
    QTest::newRow("a bad period after the texts")
        << QByteArray("300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\nmonthly\r\n0.0\r\n")
        << QStringLiteral("Invalid numeric input");
    QTest::newRow("a gross text one byte longer than a text may be")
        << "300\r\n400\r\n" + QByteArray(MaxItemBytes + 1, '7') +
               "\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n"
        << QStringLiteral("I/O error 223");
    QTest::newRow("a file that loads whole")
        << QByteArray("300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n") << QString();
  }

  void closingKeepsWhatTheLoadCouldNotRead() {
    QFETCH(QByteArray, file);
    QFETCH(QString, failure);
    const bool loadsWhole = failure.isEmpty();
    WindowFixture::writeSettings(file);
    TForm1& form = fixture->start();
    if (!loadsWhole) QCOMPARE(fixture->recorder.log.filter(failure).size(), 2);

    form.close();
    const QByteArray saved = WindowFixture::readSettings();
    QVERIFY(saved != file || loadsWhole);
    QVERIFY(saved.endsWith("\r\n") && saved.count("\r\n") == 8);
    const QByteArray kept = bytesOf(QStringLiteral("Payroll.fig.bad"));
    QCOMPARE(kept, loadsWhole ? QByteArray("(missing)") : file);
    // A second window loads the saved file whole, and its save leaves the copy alone.
    fixture->form.reset();
    fixture->start().close();
    QCOMPARE(bytesOf(QStringLiteral("Payroll.fig.bad")), kept);
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestUnreadSettings)

#include "test_unread_settings.moc"
