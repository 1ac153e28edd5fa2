// The keyboard on the real window: the whole text selected on entry from the keyboard,
// Return and keypad Enter running Calculate or the focused button, keys with Alt, Ctrl or
// Meta that type nothing, the commands' shortcuts, and the short "Copied" hint after a
// copy. tests/ui/test_on_x.cpp presses the same keys on a real X server.
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QToolTip>
#include <QtTest>
#include <algorithm>

#include "colour_contrast.hpp"
#include "command_keys.hpp"
#include "ui/copied_hint.hpp"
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

// The visible hint's place on the screen, or an empty rectangle when none shows.
QRect hintOnScreen() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible()) {
      return widget->geometry();
    }
  }
  return {};
}

// The names of the window's controls and labels that `area` (on the screen) overlaps.
QStringList hiddenBy(const TForm1& form, const QRect& area) {
  QStringList hidden;
  for (QWidget* widget : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).intersects(area)) {
      hidden << widget->objectName();
    }
  }
  return hidden;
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

  // Tab enters a radio group at its selected choice, as the settings load left it, and
  // leaves the group from there; the arrows then move the selection inside the group.
  void tabEntersAGroupAtItsSelectedChoice_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("Tab from Calculate to the period")
        << "Button1" << int(Qt::Key_Tab) << "BiWeekly";
    QTest::newRow("Tab from the period to the status")
        << "BiWeekly" << int(Qt::Key_Tab) << "Married";
    QTest::newRow("Tab from the status to dependents") << "Married" << int(Qt::Key_Tab) << "Edit7";
    QTest::newRow("Backtab from dependents to the status")
        << "Edit7" << int(Qt::Key_Backtab) << "Married";
    QTest::newRow("Backtab from the status to the period")
        << "Married" << int(Qt::Key_Backtab) << "BiWeekly";
  }
  void tabEntersAGroupAtItsSelectedChoice() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    // Married, BiWeekly.
    WindowFixture::writeSettings("20\r\n20\r\n900\r\n0.00\r\n2\r\n1\r\n1\r\n6.2\r\n");
    TForm1& form = startActive();
    control(form, from)->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(control(form, from), Qt::Key(key),
                    key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    QCOMPARE(form.RadioGroup2->itemIndex(), 1);
    QCOMPARE(form.RadioGroup1->itemIndex(), 1);
  }

  void arrowsMoveTheTabStopWithTheSelection() {
    TForm1& form = startActive();
    form.Button1->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(form.Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Weekly"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("SemiMonthly"));
    QCOMPARE(form.RadioGroup2->itemIndex(), 2);
    // Out of the group and back: the focus comes back to the choice now selected.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("SemiMonthly"));
    // A selection by the program (Clear keeps it, a load sets it) moves the tab stop too.
    form.RadioGroup2->setItemIndex(3);
    form.Button1->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(form.Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Monthly"));
  }

  // The focus on a choice shows as a frame that stands out from the group's aqua by at
  // least 3:1: the pixels that change when the choice takes the focus.
  void choiceFocusStandsOut_data() {
    QTest::addColumn<QString>("choice");
    for (const char* choice : {"Weekly", "SemiMonthly", "Single", "Married"}) {
      QTest::newRow(choice) << choice;
    }
  }
  void choiceFocusStandsOut() {
    QFETCH(QString, choice);
    TForm1& form = startActive();
    auto* button = form.findChild<QRadioButton*>(choice);
    form.Edit1->setFocus(Qt::OtherFocusReason);
    const QImage without = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    const QImage with = button->grab().toImage();
    QCOMPARE(with.size(), without.size());
    const QColor aqua(0, 255, 255);
    int changed = 0;
    double weakest = 21;
    for (int y = 0; y < with.height(); ++y) {
      for (int x = 0; x < with.width(); ++x) {
        if (with.pixel(x, y) == without.pixel(x, y)) continue;
        ++changed;
        // Only where the frame lies on the aqua, not where it crosses the caption's ink.
        if (without.pixelColor(x, y) != aqua) continue;
        weakest = std::min(weakest, test::contrast(with.pixelColor(x, y), aqua));
      }
    }
    // A frame around the caption: at least its two long sides.
    QVERIFY2(changed >= 2 * QFontMetrics(button->font()).horizontalAdvance(choice),
             qPrintable(QString::number(changed)));
    QVERIFY2(weakest >= 3, qPrintable(QStringLiteral("%1:1").arg(weakest)));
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

  void commandKeysTypeNothing_data() { test::addBoxAndModifierRows(); }
  void commandKeysTypeNothing() {
    test::verifyCommandKeysTypeNothing(
        startActive(), fixture->recorder.log,
        [](QLineEdit& target, Qt::Key key, Qt::KeyboardModifiers held) {
          // QtTest gives the key its letter as text, as the X platform does: Alt+O "o".
          QTest::keyClick(&target, key, held);
          return true;
        });
  }

  // The box's own commands stay: these are what the keys are for.
  void boxCommandsStay() {
    TForm1& form = startActive();
    form.Edit1->setText(QStringLiteral("900"));
    form.Edit1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(form.Edit1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(form.Edit1->selectedText(), QStringLiteral("900"));
    QTest::keyClick(form.Edit1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("900"));
    QTest::keyClick(form.Edit1, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(form.Edit1->text(), QString());
    QTest::keyClick(form.Edit1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form.Edit1->text(), QStringLiteral("900"));
    form.Edit6->setText(QStringLiteral("1"));
    form.Edit6->setFocus(Qt::OtherFocusReason);
    form.Edit6->setCursorPosition(1);
    QTest::keyClick(form.Edit6, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.Edit6->text(), QStringLiteral("1900"));
    // None of them is a command of the window.
    QVERIFY(fixture->recorder.log.isEmpty());
  }

  // Each shortcut runs its command wherever the focus is: in an input box, in a result box,
  // on a choice, on another button.
  void shortcutsRunTheirCommands_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("focus");
    for (const test::CommandKey& command : test::CommandKeys) {
      for (const char* focus : {"Edit7", "Edit2", "Married", "Button7"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, focus on %2").arg(command.name, focus)))
            << int(command.key) << int(command.modifiers) << QString::fromLatin1(focus);
      }
    }
  }
  void shortcutsRunTheirCommands() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, focus);
    TForm1& form = startActive();
    form.Edit1->setText(QStringLiteral("900"));
    form.Edit7->setText(QStringLiteral("2"));
    QWidget* target = control(form, focus);
    target->setFocus(Qt::OtherFocusReason);
    const QString periodBefore = QString::number(form.RadioGroup2->itemIndex());
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers::fromInt(unsigned(modifiers)));
    const QStringList& log = fixture->recorder.log;
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    if (name.startsWith(QLatin1String("Alt+A"))) {
      // 900 a week, single, 2 dependents: 900 - 2 x 76.90 = 746.20 lies in the 15% bracket
      // over 222 (base 17.80): 524.20 x 0.15 + 17.80 = 96.43.
      QCOMPARE(results(form), QStringList({"-96.43", "-55.80", "-13.05", "734.72"}));
      QVERIFY(log.isEmpty());
    } else if (name.startsWith(QLatin1String("Alt+L"))) {
      for (QLineEdit* box :
           {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7}) {
        QCOMPARE(box->text(), QStringLiteral("0"));
      }
      QVERIFY(log.isEmpty());
    } else if (name.startsWith(QLatin1String("Alt+C"))) {
      QCOMPARE(log, QStringList({"clipboard 900\r\n0.00\r\n" + Zero + "\r\n" + Zero + "\r\n" +
                                 Zero + "\r\n" + Zero + "\r\nWeekly\r\nSingle\r\n2"}));
      QVERIFY(QToolTip::isVisible());
      QCOMPARE(QToolTip::text(), QStringLiteral("Copied"));
    } else if (name.contains(QLatin1String("help"))) {
      QCOMPARE(log.size(), 1);
      QVERIFY(log[0].startsWith("plain " + applicationTitle() + "|   TALVEX FEDERAL TAX"));
    } else {
      // Exit closes the window as its close box does: the settings are saved.
      QVERIFY(!form.isVisible());
      QCOMPARE(WindowFixture::readSettings(),
               QByteArray("20\r\n20\r\n900\r\n0.00\r\n2\r\n0\r\n0\r\n6.2\r\n"));
      QVERIFY(log.isEmpty());
    }
    // A command key changes no selection and moves no focus.
    QCOMPARE(QString::number(form.RadioGroup2->itemIndex()), periodBefore);
    if (form.isVisible()) QCOMPARE(QApplication::focusWidget(), target);
  }

  // A shortcut presses its button once however long the key is held.
  void aHeldShortcutRunsOnce() {
    TForm1& form = startActive();
    form.Edit7->setFocus(Qt::OtherFocusReason);
    QTest::keyPress(form.Edit7, Qt::Key_F1);
    // The repeats of a held key, as the window system sends them: through the shortcuts
    // first, as QtTest sends every press.
    for (int i = 0; i < 3; ++i) {
      qt_sendShortcutOverrideEvent(form.Edit7, 0, Qt::Key_F1, Qt::NoModifier, QString(), true);
    }
    QTest::keyRelease(form.Edit7, Qt::Key_F1);
    QCOMPARE(fixture->recorder.log.size(), 1);
  }

  // Where the hint goes for a frame of each kind: over a caption bar high enough for it,
  // else above the window, else (at the top of the screen) below it; never over the
  // client area, and clear of the close box at the bar's right end.
  void copiedHintPlace_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QRect>("expected");
    // A client area of 332 x 245 at 24, 50 under a 26-pixel bar and 4-pixel borders.
    QTest::newRow("over the caption bar")
        << QRect(20, 24, 340, 275) << QRect(24, 50, 332, 245) << QRect(254, 27, 50, 20);
    QTest::newRow("a bar too low: above the window")
        << QRect(20, 40, 332, 255) << QRect(20, 50, 332, 245) << QRect(282, 20, 50, 20);
    QTest::newRow("no frame: above the window")
        << QRect(20, 20, 332, 245) << QRect(20, 20, 332, 245) << QRect(302, 0, 50, 20);
    QTest::newRow("no room above: below the window")
        << QRect(20, 10, 332, 245) << QRect(20, 10, 332, 245) << QRect(302, 255, 50, 20);
  }
  void copiedHintPlace() {
    QFETCH(QRect, frame);
    QFETCH(QRect, client);
    QFETCH(QRect, expected);
    const QRect place =
        payroll::copiedHintPlace(frame, client, QSize(50, 20), QRect(0, 0, 1024, 768));
    QCOMPARE(place, expected);
    QVERIFY(!place.intersects(client));
  }

  void copyButtonShowsTheHint() {
    TForm1& form = startActive();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Copied"));
    QVERIFY(!hintOnScreen().isEmpty());
    QCOMPARE(hiddenBy(form, hintOnScreen()), QStringList());
    QCOMPARE(fixture->recorder.log.size(), 1);
    QVERIFY(fixture->recorder.log[0].startsWith("clipboard "));
    // A copy that fails shows the error and no hint.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    fixture->recorder.clipboardFails = true;
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QVERIFY(!QToolTip::isVisible());
    QCOMPARE(fixture->recorder.log.size(), 2);
    QVERIFY(fixture->recorder.log[1].startsWith("error "));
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
    QCOMPARE(hiddenBy(form, hintOnScreen()), QStringList());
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
