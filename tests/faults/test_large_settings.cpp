// A settings file with a text as long as a text may be (a megabyte on one line): the window
// loads it without hanging, shows what the file holds and answers the value it cannot
// calculate with the usual warning, and saves it back unchanged. A box takes no longer a
// text than the file may hold. A hang fails the test function after two minutes.

#include <QtTest>
#include <chrono>

#include "settings/settings_format.hpp"
#include "window_fixture.hpp"

using namespace payroll;

namespace {

// The file's lines with the given gross text, the rest as the start values.
QByteArray settingsWithGross(const QByteArray& gross) {
  return "20\r\n20\r\n" + gross + "\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n";
}

}  // namespace

class TestLargeSettings : public WindowTest {
  Q_OBJECT

 private slots:
  void megabytesOfDigitsOnOneLine_data() {
    QTest::addColumn<QByteArray>("gross");
    QTest::addColumn<QStringList>("boxes");
    constexpr auto longest = static_cast<qsizetype>(MaxItemBytes);
    // A megabyte of digits is a number far beyond the extended range: the strict check
    // rejects it.
    QTest::newRow("a megabyte of digits overflows the gross")
        << QByteArray(longest, '7')
        << QStringList(
               {"warning Error in Gross Salary", "beep", "warning Error in Gross Salary", "beep"});
    // The same length that is still a number: a zero with a megabyte of fraction digits.
    QTest::newRow("a megabyte of fraction digits still calculates")
        << "0." + QByteArray(longest - 2, '0') << QStringList();
  }

  void megabytesOfDigitsOnOneLine() {
    QFETCH(QByteArray, gross);
    QFETCH(QStringList, boxes);
    const QByteArray file = settingsWithGross(gross);
    WindowFixture::writeSettings(file);

    TForm1& form = fixture->start();
    // Two loads, at creation and at the first show, each ending in a calculation.
    QCOMPARE(fixture->recorder.log, boxes);
    QCOMPARE(form.Edit1->text().size(), gross.size());
    QVERIFY(form.Edit1->text() == QString::fromLatin1(gross));
    QCOMPARE(form.Edit6->text(), QStringLiteral("0.00"));
    QCOMPARE(form.Edit7->text(), QStringLiteral("1"));

    // Nothing more can be typed in.
    QCOMPARE(form.Edit1->maxLength(), static_cast<int>(MaxItemBytes));

    // Closing saves what the window holds: the file comes back byte for byte.
    form.close();
    QVERIFY(WindowFixture::readSettings() == file);
  }
};

PAYROLL_QTEST_MAIN(TestLargeSettings, std::chrono::minutes(2))

#include "test_large_settings.moc"
