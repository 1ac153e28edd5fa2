// The keyboard on the real window: the whole text selected on entry from the keyboard,
// Return and keypad Enter running Calculate or the focused button, and the short "Copied"
// hint after a click copies a box.
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QToolTip>
#include <QtTest>

#include "window_fixture.hpp"

using namespace payroll;

namespace {

QStringList results(const TForm1& form) {
  return {form.Edit2->text(), form.Edit3->text(), form.Edit4->text(), form.Edit5->text()};
}

// 900 a week, single, 1 dependent: the wage over the allowance, 823.10, lies in the 25%
// bracket over 764 (base 99.10), so the withholding is 113.875 less a binary trifle.
const QStringList For900 = {"-113.87", "-55.80", "-13.05", "717.28"};
const QString Zero = QStringLiteral("  0.00");

// An edit box or button by its name, or a choice by its caption.
QWidget* control(TForm1& form, const QString& name) {
  auto* widget = form.findChild<QWidget*>(name);
  if (widget == nullptr) qFatal("no control %s", qPrintable(name));
  return widget;
}

}  // namespace

class TestKeyboard : public WindowTest {
  Q_OBJECT

 private:
  // The window shown and active, with the focus where the first show put it.
  TForm1& startActive() {
    TForm1& form = fixture->start();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) qFatal("the window never became active");
    return form;
  }

  static void press(QWidget* widget, Qt::Key key) {
    QTest::keyClick(widget, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
  }

 private slots:
  void cleanup() {
    QToolTip::hideText();
    WindowTest::cleanup();
  }

  void firstShownBoxSelectsItsText() {
    TForm1& form = startActive();
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QCOMPARE(form.Edit1->selectedText(), QStringLiteral("0.00"));
    QTest::keyClicks(form.Edit1, QStringLiteral("900"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("900"));
  }

  void keyboardEntrySelectsTheWholeText_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("Tab from gross to other") << "Edit1" << int(Qt::Key_Tab) << "Edit6";
    QTest::newRow("Backtab from Calculate to other")
        << "Button1" << int(Qt::Key_Backtab) << "Edit6";
    QTest::newRow("Tab from status to dependents") << "Single" << int(Qt::Key_Tab) << "Edit7";
    QTest::newRow("Backtab from home page to dependents")
        << "Button6" << int(Qt::Key_Backtab) << "Edit7";
  }
  void keyboardEntrySelectsTheWholeText() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    TForm1& form = startActive();
    auto* target = form.findChild<QLineEdit*>(to);
    target->setText(QStringLiteral("12.50"));
    // A caret left inside the text and a part of it selected: entry selects all the same.
    target->setSelection(1, 2);
    control(form, from)->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(control(form, from), Qt::Key(key),
                    key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(target->selectedText(), QStringLiteral("12.50"));
    QTest::keyClicks(target, QStringLiteral("3"));
    QCOMPARE(target->text(), QStringLiteral("3"));
  }

  void clickPlacesTheCaretAndStillCopies() {
    TForm1& form = startActive();
    form.Edit6->setText(QStringLiteral("12.50"));
    QTest::mouseClick(form.Edit6, Qt::LeftButton, Qt::NoModifier,
                      QPoint(form.Edit6->width() - 4, 8));
    QCOMPARE(QApplication::focusWidget(), form.Edit6);
    QVERIFY(!form.Edit6->hasSelectedText());
    QCOMPARE(form.Edit6->cursorPosition(), 5);
    QCOMPARE(fixture->recorder.log, QStringList({"clipboard 12.50"}));
  }

  void returningToTheWindowKeepsTheCaret() {
    TForm1& form = startActive();
    form.Edit1->setCursorPosition(2);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QVERIFY(!form.Edit1->hasSelectedText());
    QCOMPARE(form.Edit1->cursorPosition(), 2);
  }

  void enterCalculates_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    for (const char* name : {"Edit1", "Edit6", "Edit7", "Weekly", "Single", "Married"}) {
      QTest::newRow(qPrintable(QStringLiteral("Return in %1").arg(name)))
          << name << int(Qt::Key_Return);
      QTest::newRow(qPrintable(QStringLiteral("keypad Enter in %1").arg(name)))
          << name << int(Qt::Key_Enter);
    }
  }
  void enterCalculates() {
    QFETCH(QString, name);
    QFETCH(int, key);
    TForm1& form = startActive();
    QTest::keyClicks(form.Edit1, QStringLiteral("900"));
    QWidget* target = control(form, name);
    target->setFocus(Qt::MouseFocusReason);
    press(target, Qt::Key(key));
    // Married stays unselected: Enter calculates with what is selected, it selects nothing.
    QCOMPARE(results(form), For900);
    QCOMPARE(form.RadioGroup1->itemIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), target);
    QVERIFY(fixture->recorder.log.isEmpty());
  }

  // The same guarded command as the button: warning and beep, or the error report, and the
  // window goes on.
  void enterReportsLikeTheButton_data() {
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("dependents");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("bad gross warns, then beeps")
        << "12,50"
        << "1" << QStringList({"warning Error in Gross Salary", "beep"});
    QTest::newRow("bad dependents is reported")
        << "900"
        << "x"
        << QStringList({"error " + applicationTitle() + "|'x' is not a valid integer value."});
  }
  void enterReportsLikeTheButton() {
    QFETCH(QString, gross);
    QFETCH(QString, dependents);
    QFETCH(QStringList, log);
    TForm1& form = startActive();
    form.Edit1->setText(gross);
    form.Edit7->setText(dependents);
    press(form.Edit7, Qt::Key_Return);
    QCOMPARE(fixture->recorder.log, log);
    QCOMPARE(results(form), QStringList({Zero, Zero, Zero, Zero}));
    fixture->recorder.log.clear();
    form.Edit1->setText(QStringLiteral("900"));
    form.Edit7->setText(QStringLiteral("1"));
    press(form.Edit1, Qt::Key_Enter);
    QCOMPARE(results(form), For900);
  }

  void onlyAPlainEnterCalculates() {
    TForm1& form = startActive();
    form.Edit1->setText(QStringLiteral("900"));
    QTest::keyClick(form.Edit1, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(form.Edit1, Qt::Key_Return, Qt::AltModifier);
    // A held key repeats; the repeats would stack boxes or close each one as it opened.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(form.Edit1, &repeat);
    QCOMPARE(results(form), QStringList({Zero, Zero, Zero, Zero}));
  }

  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("logged");
    QTest::newRow("Copy") << "Button3"
                          << "clipboard 0.00\r\n0.00\r\n";
    QTest::newRow("Help") << "Button4"
                          << "plain ";
    QTest::newRow("home page") << "Button6"
                               << "open ";
  }
  void enterPressesTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(QString, logged);
    TForm1& form = startActive();
    QWidget* target = control(form, button);
    target->setFocus(Qt::TabFocusReason);
    press(target, Qt::Key_Return);
    QCOMPARE(fixture->recorder.log.size(), 1);
    QVERIFY2(fixture->recorder.log[0].startsWith(logged), qPrintable(fixture->recorder.log[0]));
  }

  void enterOnTheOtherButtons() {
    TForm1& form = startActive();
    form.Edit1->setText(QStringLiteral("900"));
    form.Button1->setFocus(Qt::TabFocusReason);
    press(form.Button1, Qt::Key_Return);
    QCOMPARE(results(form), For900);
    form.Button7->setFocus(Qt::TabFocusReason);
    press(form.Button7, Qt::Key_Enter);
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 0.0%. Click to Toggle"));
    QCOMPARE(form.Edit3->text(), Zero);
    form.Button2->setFocus(Qt::MouseFocusReason);
    press(form.Button2, Qt::Key_Return);
    QCOMPARE(form.Edit5->text(), QStringLiteral("0"));
    form.Button5->setFocus(Qt::MouseFocusReason);
    press(form.Button5, Qt::Key_Return);
    QVERIFY(!form.isVisible());
    QVERIFY(QFileInfo::exists(QString::fromLatin1(SettingsFileName)));
  }

  void copyingClickShowsABriefHint_data() {
    QTest::addColumn<QString>("box");
    for (const char* box : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"}) {
      QTest::newRow(box) << box;
    }
  }
  void copyingClickShowsABriefHint() {
    QFETCH(QString, box);
    TForm1& form = startActive();
    auto* edit = form.findChild<QLineEdit*>(box);
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Copied"));
    // Nothing else: no box, no sound, and the focus stays in the box that was clicked.
    QCOMPARE(fixture->recorder.log.size(), 1);
    QVERIFY(fixture->recorder.log[0].startsWith("clipboard "));
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(QApplication::activeWindow(), &form);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
    QCOMPARE(QApplication::focusWidget(), edit);
  }

  void noHintWithoutACopy() {
    TForm1& form = startActive();
    QTest::mouseClick(form.Edit7, Qt::LeftButton);  // the dependents box copies nothing
    QVERIFY(!QToolTip::isVisible());
    fixture->recorder.clipboardFails = true;
    QTest::mouseClick(form.Edit5, Qt::LeftButton);
    QVERIFY(!QToolTip::isVisible());
    QCOMPARE(fixture->recorder.log.size(), 1);
    QVERIFY(fixture->recorder.log[0].startsWith("error "));
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestKeyboard)

#include "test_keyboard.moc"
