// Clipboard export: a click on an amount box copies its text, the Copy button copies the
// nine lines of inputs and results. Neither calculates nor changes a field.
#include <QApplication>
#include <QClipboard>
#include <QtTest>

#include "window_fixture.hpp"

using namespace payroll;

class TestClipboard : public WindowTest {
  Q_OBJECT

 private slots:
  // The copy gives nine CRLF-separated lines with no line break after the last: gross, other,
  // withholding, social security, Medicare, net, period, status, dependents.
  void copyAllAfterACalculation() {
    TForm1& form = fixture->start();
    QVERIFY(fixture->type("Edit1", "900"));
    QVERIFY(fixture->type("Edit7", "2"));
    form.RadioGroup2->setItemIndex(indexOf(period::BiWeekly));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(fixture->recorder.clipboard,
             QStringLiteral("900\r\n0.00\r\n-57.86\r\n-55.80\r\n-13.05\r\n773.29\r\n"
                            "BiWeekly\r\nSingle\r\n2"));
  }

  // The indices go straight to setItemIndex; -1 selects nothing, and the copy then names Monthly
  // for the period and Married for the status.
  void copyAllNamesTheSelections_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("names");
    // clang-format off
    QTest::newRow("weekly single") << 0 << 0 << "Weekly\r\nSingle";
    QTest::newRow("semi-monthly married") << 2 << 1 << "SemiMonthly\r\nMarried";
    QTest::newRow("no period reads monthly") << -1 << 0 << "Monthly\r\nSingle";
    QTest::newRow("no status reads married") << 3 << -1 << "Monthly\r\nMarried";
    // clang-format on
  }
  void copyAllNamesTheSelections() {
    QFETCH(int, period);
    QFETCH(int, status);
    QFETCH(QString, names);
    TForm1& form = fixture->start();
    form.RadioGroup2->setItemIndex(period);
    form.RadioGroup1->setItemIndex(status);
    // Typed text is copied unchecked, and the dependents line stays at its start value "1".
    QVERIFY(fixture->type("Edit1", "1,2 x"));  // copied as typed, valid or not
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    const QStringList lines = fixture->recorder.clipboard.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QStringLiteral("1,2 x"));
    QCOMPARE(lines[6] + "\r\n" + lines[7], names);
    QCOMPARE(lines[8], QStringLiteral("1"));
  }

  void clickOnAnAmountBoxCopiesItsText_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("gross as typed") << "Edit1" << "0.00";
    QTest::newRow("other as typed") << "Edit6" << "0.00";
    QTest::newRow("zero withholding keeps two blanks") << "Edit2" << "  0.00";
    QTest::newRow("social security") << "Edit3" << "  0.00";
    QTest::newRow("medicare") << "Edit4" << "  0.00";
    QTest::newRow("net salary") << "Edit5" << "  0.00";
    // clang-format on
  }
  // Before any calculation the result boxes read "  0.00", with two leading blanks, while the
  // input boxes read "0.00"; the copy is the text as it stands.
  void clickOnAnAmountBoxCopiesItsText() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    TForm1& form = fixture->start();
    auto* edit = form.findChild<QLineEdit*>(box);
    QVERIFY(edit != nullptr);
    // The focus starts elsewhere, in the active window, so that the click has to move it.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit7->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.Edit7);
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(fixture->recorder.log, QStringList({"clipboard " + text}));
    // The clicked box has the focus, and with it the caret, read-only or not.
    QCOMPARE(QApplication::focusWidget(), edit);
  }

  // Edit7 is not an amount box, so clicking it records nothing.
  void dependentsBoxCopiesNothing() {
    TForm1& form = fixture->start();
    QTest::mouseClick(form.Edit7, Qt::LeftButton);
    QVERIFY(fixture->recorder.log.isEmpty());
  }

  // After Clear, Edit2 holds "0" rather than "  0.00", and that text is what gets copied.
  void afterClearTheWithholdingCopiesZero() {
    TForm1& form = fixture->start();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QTest::mouseClick(form.Edit2, Qt::LeftButton);
    QCOMPARE(fixture->recorder.clipboard, QStringLiteral("0"));
  }

  void copyingNeverRecalculatesOrChangesAField() {
    TForm1& form = fixture->start();
    QVERIFY(fixture->type("Edit1", "500"));  // not calculated yet
    const CalculatorFields before = form.fields();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTest::mouseClick(form.Edit5, Qt::LeftButton);
    QTest::mouseClick(form.Edit1, Qt::LeftButton);
    QVERIFY(form.fields() == before);
    // The three entries are the Copy button, Edit5 and Edit1. Edit5 still shows "  0.00" because
    // the typed 500 was never calculated.
    QCOMPARE(fixture->recorder.log.size(), 3);
    QCOMPARE(fixture->recorder.log[1], QStringLiteral("clipboard   0.00"));
  }

  void clipboardThatCannotBeOpened() {
    TForm1& form = fixture->start();
    fixture->recorder.clipboard = QStringLiteral("before");
    fixture->recorder.clipboardFails = true;
    const CalculatorFields before = form.fields();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTest::mouseClick(form.Edit3, Qt::LeftButton);
    const QString report = "error " + applicationTitle() + "|Cannot open clipboard.";
    // setClipboardText throws before logging, so each of the two copies leaves only its error box
    // in the log, and the recorder's clipboard keeps "before".
    QCOMPARE(fixture->recorder.log, QStringList({report, report}));
    QCOMPARE(fixture->recorder.clipboard, QStringLiteral("before"));
    QVERIFY(form.fields() == before);
  }

  // The Qt clipboard itself, which works inside the process on the offscreen platform.
  void realClipboardGetsPlainText() {
    // With no platform installed, the window uses Qt's own clipboard instead of the recorder.
    setPlatform(nullptr);
    TForm1& form = fixture->start();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data != nullptr);
    QCOMPARE(data->formats(), QStringList({"text/plain"}));
    QCOMPARE(data->text(), QStringLiteral("0.00\r\n0.00\r\n  0.00\r\n  0.00\r\n  0.00\r\n  0.00\r\n"
                                          "Weekly\r\nSingle\r\n1"));
    // Emptying Edit6 and clicking it has to copy the empty text, replacing the nine lines copied
    // before.
    QVERIFY(fixture->type("Edit6", ""));
    QTest::mouseClick(form.Edit6, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestClipboard)

#include "test_clipboard.moc"
