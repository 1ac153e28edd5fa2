// The calculator window on the offscreen platform: start-up and shutdown with the
// settings file, the commands, and the general error report.
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "ui/plain_box.hpp"
#include "ui/texts.hpp"
#include "window_fixture.hpp"

using namespace payroll;

namespace {

// The four result boxes in screen order. In the calculate test the Edit3 share is 6.2% of the
// gross (55.80 of 900), and the net in Edit5 is the gross less the other three: 900 - 57.86 -
// 55.80 - 13.05 = 773.29.
QStringList results(const TForm1& form) {
  return {form.Edit2->text(), form.Edit3->text(), form.Edit4->text(), form.Edit5->text()};
}

// A result the calculation wrote as nought. Results are right-aligned in six characters, as "
// -6.20" and " 98.55" show, so a nought gets two leading blanks. A box that was cleared, or that
// no calculation has reached, reads "0" instead.
const QString Zero = QStringLiteral("  0.00");

}  // namespace

// Takes the URLs that QDesktopServices passes to a handler registered for a scheme. The slot is
// looked up by its name, so it must stay a slot called open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Every URL handed over, in the order the calls came.
  QList<QUrl> opened;
 public slots:
  // Each call adds one entry. A repeated open therefore shows up as two entries, not one.
  void open(const QUrl& url) { opened << url; }
};

// Each slot starts from the fresh fixture that WindowTest::init makes: an empty working folder, a
// rate of 6.2, a stored position of 20 and 20, and a recording platform.
class TestWindow : public WindowTest {
  Q_OBJECT

 private slots:
  // The fresh folder holds no settings file, so every value comes from the defaults and from the
  // stored start values the fixture sets.
  void firstStartWithoutFile() {
    TForm1& form = fixture->start();
    QCOMPARE(form.windowTitle(), QStringLiteral("Talvex Withholding Tax 2015"));
    QCOMPARE(form.pos(), QPoint(20, 20));
    QCOMPARE(form.size(), QSize(332, 245));
    QCOMPARE(form.Edit1->text(), QStringLiteral("0.00"));
    QCOMPARE(form.Edit6->text(), QStringLiteral("0.00"));
    QCOMPARE(form.Edit7->text(), QStringLiteral("1"));
    QCOMPARE(form.RadioGroup1->itemIndex(), indexOf(status::Single));
    QCOMPARE(form.RadioGroup2->itemIndex(), indexOf(period::Weekly));
    // Even with no file, showing the window runs one calculation on the gross of 0.00. That is why
    // the results are Zero rather than "0".
    QCOMPARE(results(form), QStringList({Zero, Zero, Zero, Zero}));
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 6.2%. Click to Toggle"));
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // No warning, error or beep was raised at start-up.
    QVERIFY(fixture->recorder.log.isEmpty());
  }

  void controlsCarryTheirNamesAndTabOrder() {
    TForm1& form = fixture->start();
    // Tab walks the tab stops in this order; the other buttons and the result boxes take
    // the focus only when clicked.
    const QStringList expected = {"Edit1",       "Edit6", "Button1", "RadioGroup2",
                                  "RadioGroup1", "Edit7", "Button6", "Button7"};
    QStringList visited;
    QWidget* widget = form.Edit1;
    // The focus chain is a ring, so the walk must stop by itself. The cap of 100 steps ends it if
    // fewer than eight owners ever turn up, and the compare below then fails instead of the loop
    // spinning.
    for (int i = 0; i < 100 && visited.size() < expected.size(); ++i) {
      QWidget* owner = widget;
      while (owner->parentWidget() != &form) owner = owner->parentWidget();
      if (widget->focusPolicy() & Qt::TabFocus) {
        // Collapses repeats: the several buttons of one group, visited one after another, count as
        // one stop.
        if (visited.isEmpty() || visited.last() != owner->objectName()) {
          visited << owner->objectName();
        }
      }
      widget = widget->nextInFocusChain();
    }
    QCOMPARE(visited, expected);
    // The casts give the braced list one element type. A QLineEdit* and a QPushButton* would not
    // deduce to a single one.
    for (QWidget* box : {static_cast<QWidget*>(form.Edit2), static_cast<QWidget*>(form.Button3)}) {
      QCOMPARE(box->focusPolicy(), Qt::ClickFocus);
    }
    QVERIFY(form.Edit5->isReadOnly());
    QCOMPARE(form.Edit5->toolTip(), QStringLiteral("Click to copy single value to clipboard."));
  }

  void calculateShowsTheFourResults() {
    TForm1& form = fixture->start();
    QVERIFY(fixture->type("Edit1", "900"));
    QVERIFY(fixture->type("Edit7", "2"));
    // Changing the index is enough here; no click on a choice is needed before Calculate reads the
    // period.
    form.RadioGroup2->setItemIndex(indexOf(period::BiWeekly));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Gross 900, 2 dependents, bi-weekly, with the default status of single.
    QCOMPARE(results(form), QStringList({"-57.86", "-55.80", "-13.05", "773.29"}));
  }

  void clearThenCalculate() {
    TForm1& form = fixture->start();
    form.RadioGroup1->setItemIndex(indexOf(status::Married));
    QVERIFY(fixture->type("Edit1", "500"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Button2 clears every box to "0". The marital status is left as it was.
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    for (QLineEdit* box :
         {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7}) {
      QCOMPARE(box->text(), QStringLiteral("0"));
    }
    QCOMPARE(form.RadioGroup1->itemIndex(), indexOf(status::Married));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // A calculation on the cleared boxes gives nought in all four results. The "0" texts are
    // accepted as valid input, so no warning is raised.
    QCOMPARE(results(form), QStringList({Zero, Zero, Zero, Zero}));
    QVERIFY(fixture->recorder.log.isEmpty());
  }

  // On a gross of 100, the 0.0 rate leaves only the 1.45 in Edit4: 100 - 1.45 = 98.55. Back at
  // 6.2, Edit3 takes 6.20: 98.55 - 6.20 = 92.35. The results change with no click on Calculate, so
  // the toggle itself recalculates.
  void toggleSwitchesTheRateAndRecalculates() {
    TForm1& form = fixture->start();
    QVERIFY(fixture->type("Edit1", "100"));
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(SSRate), QStringLiteral("0.0"));
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 0.0%. Click to Toggle"));
    QCOMPARE(form.Edit3->text(), Zero);
    QCOMPARE(form.Edit5->text(), QStringLiteral(" 98.55"));
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(SSRate), QStringLiteral("6.2"));
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 6.2%. Click to Toggle"));
    QCOMPARE(form.Edit3->text(), QStringLiteral(" -6.20"));
    QCOMPARE(form.Edit5->text(), QStringLiteral(" 92.35"));
  }

  void loadedRateStandsInTheToggleCaption() {
    // Settings lines are CRLF-ended, in this order: top, left, gross, other, dependents, status
    // index, period index, rate. The last line sets the rate to 4.2.
    WindowFixture::writeSettings("20\r\n20\r\n100\r\n0\r\n1\r\n0\r\n0\r\n4.2\r\n");
    TForm1& form = fixture->start();
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 4.2%. Click to Toggle"));
    QCOMPARE(form.Edit3->text(), QStringLiteral(" -4.20"));
    // From a loaded rate that is neither value, the toggle goes to 0.0, not to 6.2.
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(SSRate), QStringLiteral("0.0"));
  }

  void settingsFileIsAppliedAndPlacesTheWindow() {
    WindowFixture::writeSettings("300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n");
    TForm1& form = fixture->start();
    // The first line is the top and the second the left, so the file's 300 and 400 become the
    // point (400, 300).
    QCOMPARE(form.pos(), QPoint(400, 300));
    QCOMPARE(form.Edit1->text(), QStringLiteral("750.00"));
    QCOMPARE(form.Edit6->text(), QStringLiteral("-25"));
    QCOMPARE(form.Edit7->text(), QStringLiteral("2"));
    QCOMPARE(form.RadioGroup1->itemIndex(), indexOf(status::Married));
    QCOMPARE(form.RadioGroup2->itemIndex(), indexOf(period::Monthly));
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 0.0%. Click to Toggle"));
    QCOMPARE(form.Edit3->text(), Zero);
    // The values loaded from the file are calculated on at once, so the net is no longer the
    // initial "0".
    QVERIFY(form.Edit5->text() != QStringLiteral("0"));
  }

  // Each row is a settings file, the position it should give and the two group indexes. A top or
  // left of zero or below falls back to 20. An index above the last choice becomes the last one,
  // and one below zero becomes -1, meaning nothing is selected.
  void positionAndIndexesAreClamped_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("period");
    // clang-format off
    QTest::newRow("zero and negative positions fall back to 20") << QByteArray("0\r\n-5\r\n0\r\n0\r\n0\r\n0\r\n0\r\n6.2\r\n") << QPoint(20, 20) << 0 << 0;
    QTest::newRow("status 5 is married, period -7 is none") << QByteArray("50\r\n60\r\n0\r\n0\r\n0\r\n5\r\n-7\r\n6.2\r\n") << QPoint(60, 50) << 1 << -1;
    QTest::newRow("status -1 is none, period 9 is monthly") << QByteArray("50\r\n60\r\n0\r\n0\r\n0\r\n-1\r\n9\r\n6.2\r\n") << QPoint(60, 50) << -1 << 3;
    // clang-format on
  }
  void positionAndIndexesAreClamped() {
    QFETCH(QByteArray, file);
    QFETCH(QPoint, position);
    QFETCH(int, status);
    QFETCH(int, period);
    WindowFixture::writeSettings(file);
    TForm1& form = fixture->start();
    QCOMPARE(form.pos(), position);
    QCOMPARE(form.RadioGroup1->itemIndex(), status);
    QCOMPARE(form.RadioGroup2->itemIndex(), period);
    // What the user sees: exactly the selected choice checked, or none.
    QStringList checked;
    // Reads the checked state of the buttons themselves, not just the group's index. Only the
    // texts of checked buttons are kept, so their order does not matter.
    for (QRadioButton* choice : form.RadioGroup2->findChildren<QRadioButton*>()) {
      if (choice->isChecked()) checked << choice->text();
    }
    const QStringList names = {"Weekly", "BiWeekly", "SemiMonthly", "Monthly"};
    QCOMPARE(checked, period < 0 ? QStringList() : QStringList({names[period]}));
  }

  // Creating the window loads the file and showing it loads it again, so the bad gross is warned
  // about twice. The onBox hook notes, at each box, whether the global window's native window was
  // visible yet.
  void invalidGrossIsWarnedTwiceBeforeTheWindowAppears() {
    WindowFixture::writeSettings("20\r\n20\r\n12,50\r\n0\r\n1\r\n0\r\n0\r\n6.2\r\n");
    QList<bool> windowVisible;
    fixture->recorder.onBox = [&] {
      QWindow* native = Form1->windowHandle();
      windowVisible << (native != nullptr && native->isVisible());
    };
    TForm1& form = fixture->start();
    QCOMPARE(fixture->recorder.log, QStringList({"warning Error in Gross Salary", "beep",
                                                 "warning Error in Gross Salary", "beep"}));
    QCOMPARE(windowVisible, QList<bool>({false, false}));
    QVERIFY(form.isVisible());
    // The bad text stays in the box. No calculation follows, so the result box keeps its initial
    // "0".
    QCOMPARE(form.Edit1->text(), QStringLiteral("12,50"));
    QCOMPARE(form.Edit2->text(), QStringLiteral("0"));
  }

  void badNumberInTheFileStopsTheLoad() {
    // The status line holds "abc". Loading reads the lines in order and stops at the first that is
    // not a number.
    WindowFixture::writeSettings("300\r\n400\r\n750.00\r\n-25\r\n2\r\nabc\r\n3\r\n0.0\r\n");
    TForm1& form = fixture->start();
    // The recorder logs a box as its kind, then the title and the text separated by a bar.
    const QString report =
        QStringLiteral("error ") + applicationTitle() + QStringLiteral("|Invalid numeric input.");
    // One report for each of the two loads, creation and show.
    QCOMPARE(fixture->recorder.log, QStringList({report, report}));
    // What was read before the bad number stays; placing, caption and calculation are skipped.
    QCOMPARE(form.Edit1->text(), QStringLiteral("750.00"));
    QCOMPARE(form.Edit7->text(), QStringLiteral("2"));
    QCOMPARE(form.RadioGroup1->itemIndex(), indexOf(status::Single));
    QCOMPARE(form.pos(), QPoint(20, 20));
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 6.2%. Click to Toggle"));
    QCOMPARE(form.Edit2->text(), QStringLiteral("0"));
  }

  // Each row is the gross and other texts and the warning expected. A thousands comma, a trailing
  // blank and an empty gross are each refused. Letters in the other box are refused even when the
  // gross is valid.
  void invalidAmountsWarnThenBeepAndChangeNothing_data() {
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("warning");
    // clang-format off
    QTest::newRow("thousands comma") << "1,000" << "0" << "Error in Gross Salary";
    QTest::newRow("trailing blank") << "100 " << "0" << "Error in Gross Salary";
    QTest::newRow("empty gross") << "" << "0" << "Error in Gross Salary";
    QTest::newRow("letters in other") << "100" << "ten" << "Error in Other/Misc";
    // clang-format on
  }
  void invalidAmountsWarnThenBeepAndChangeNothing() {
    QFETCH(QString, gross);
    QFETCH(QString, other);
    QFETCH(QString, warning);
    TForm1& form = fixture->start();
    const CalculatorFields before = form.fields();
    QVERIFY(fixture->type("Edit1", gross));
    QVERIFY(fixture->type("Edit6", other));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // The warning comes first and the beep second, with one of each per click.
    QCOMPARE(fixture->recorder.log, QStringList({"warning " + warning, "beep"}));
    QCOMPARE(results(form), QStringList({Zero, Zero, Zero, Zero}));
    // The check fails before anything is written, so the results keep the Zero of the start-up
    // calculation.
    QCOMPARE(form.fields().Edit2, before.Edit2);
  }

  void conversionErrorsAreReportedWithAFullStop_data() {
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("dependents");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("withholding");
    // clang-format off
    QTest::newRow("dependents a word") << "500" << "two" << "'two' is not a valid integer value." << Zero;
    QTest::newRow("dependents empty") << "500" << "" << "'' is not a valid integer value." << Zero;
    // e5 passes the strict check as 0, so the withholding is written before the read-back fails.
    QTest::newRow("bare exponent gross") << "e5" << "0" << "'e5' is not a valid floating point value." << Zero;
    // clang-format on
  }
  // Conversion failures reach the error report, which adds the full stop. The program keeps
  // running afterwards.
  void conversionErrorsAreReportedWithAFullStop() {
    QFETCH(QString, gross);
    QFETCH(QString, dependents);
    QFETCH(QString, message);
    QFETCH(QString, withholding);
    TForm1& form = fixture->start();
    // The result boxes are read-only: their old texts are set, not typed.
    form.Edit2->setText(QStringLiteral("old"));
    form.Edit5->setText(QStringLiteral("old"));
    QVERIFY(fixture->type("Edit1", gross));
    QVERIFY(fixture->type("Edit7", dependents));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(fixture->recorder.log, QStringList({"error " + applicationTitle() + "|" + message}));
    QCOMPARE(form.Edit5->text(), QStringLiteral("old"));
    // Only the e5 row gets as far as writing the withholding. For the dependents rows the failure
    // comes before any result is written.
    QCOMPARE(form.Edit2->text(), gross == QStringLiteral("e5") ? withholding : "old");
    // The program goes on: the next command works.
    QVERIFY(fixture->type("Edit1", "500"));
    QVERIFY(fixture->type("Edit7", "0"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Gross 500 and 0 dependents, with the default single status and weekly period.
    QCOMPARE(form.Edit5->text(), QStringLiteral("402.25"));
  }

  // The rate text is taken from the file byte for byte; the report quotes all of it, the
  // bytes after the NUL included.
  void errorReportKeepsEveryByteAfterANul() {
    // A string literal, so the NUL after 6.2 can sit in the middle of the bytes.
    static constexpr char file[] = "20\r\n20\r\n0.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\0x5\r\n";
    // Passing the length keeps the inner NUL. Subtracting one drops the terminator the literal
    // adds at its end.
    WindowFixture::writeSettings(QByteArray(file, sizeof file - 1));
    fixture->start();
    // QChar(0) is added on its own, because a literal would end at the NUL.
    const QString report = "error " + applicationTitle() + "|'6.2" + QChar(0) +
                           "x5' is not a valid floating point value.";
    QCOMPARE(fixture->recorder.log, QStringList({report, report}));
  }

  void helpShowsThePlainBox() {
    TForm1& form = fixture->start();
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    const QStringList expected = {
        "   TALVEX FEDERAL TAX PAYROLL WITHHOLDING CALCULATOR  ",
        "                      Version 15 for Tax Calendar Year 2015",
        "",
        "FOLLOW THESE STEPS TO USE THE CALCULATOR:",
        "1-Select the Pay Period and Marital Status radio buttons.",
        "2-Enter number of dependents claimed.",
        "3-Enter total or gross salary for selected pay period.",
        "4-Enter other or misc salary adjustments, use minus(-) for deductions.",
        "5-Click on [Calculate] button to calculate Fed Taxes and Net Salary.",
        "6-Click on [Copy] button to copy all values to Windows clipboard.",
        "7-Clicking on a single value will transfer it to the Windows clipboard.",
        "8-Click on [Clear] button to start the process over again.",
        "",
        "NOTE: When wages exceed $118,500 the Social Security rate is zero.",
        "The Social Security Button toggles between 6.2% and 0.0%.",
        "",
        "TALVEX  PAYROLL PRODUCT PAGE:",
        "https://talvex.example/payroll/",
        "",
        "TALVEX  GRAPHICS  EMAIL ADDRESS:",
        "payroll@talvex.example",
    };
    // Help opens exactly one box and nothing else.
    QCOMPARE(fixture->recorder.log.size(), 1);
    const QString box = "plain " + applicationTitle() + "|";
    // On failure the message shows the logged entry itself.
    QVERIFY2(fixture->recorder.log[0].startsWith(box), qPrintable(fixture->recorder.log[0]));
    // The lines are separated by a single carriage return and nothing else.
    QCOMPARE(fixture->recorder.log[0].mid(box.size()).split(QLatin1Char('\r')), expected);
  }

  void homePageOpensTheMakersAddress() {
    TForm1& form = fixture->start();
    const CalculatorFields before = form.fields();
    // Button6 opens the home page and must leave every field as it was.
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    QCOMPARE(fixture->recorder.log,
             QStringList({"open " + QString::fromLatin1(HomePageUrl.data(), HomePageUrl.size())}));
    QVERIFY(form.fields() == before);
  }

  // Tests make many windows in one process: the global follows the live one.
  void form1NeverPointsAtADestroyedWindow() {
    {
      TForm1 form;
      // The global Form1 points at the window while it lives. It is back to null once the window's
      // scope ends.
      QCOMPARE(Form1, &form);
    }
    QCOMPARE(Form1, nullptr);
  }

  void closeSavesTheSettings() {
    TForm1& form = fixture->start();
    // move() takes the left and then the top, so the file below starts with 77 and then 123.
    form.move(123, 77);
    QVERIFY(fixture->type("Edit1", " 12 34 "));
    QVERIFY(fixture->type("Edit6", ""));
    QVERIFY(fixture->type("Edit7", "3"));
    form.RadioGroup1->setItemIndex(indexOf(status::None));
    form.RadioGroup2->setItemIndex(indexOf(period::SemiMonthly));
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    // Button5 closes the window, and closing writes the settings.
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(WindowFixture::readSettings(),
             QByteArray("77\r\n123\r\n 12 34 \r\n\r\n3\r\n-1\r\n2\r\n0.0\r\n"));
  }

  void failedSaveIsReportedAndTheWindowStillCloses() {
    TForm1& form = fixture->start();
    // With a folder at the settings file's path, the save cannot write there.
    QDir().mkdir(QString::fromLatin1(SettingsFileName));  // a folder cannot be replaced
    form.close();
    QVERIFY(!form.isVisible());
    // The one error box is the save failure. The close goes ahead anyway.
    QCOMPARE(fixture->recorder.log.size(), 1);
    QVERIFY(fixture->recorder.log[0].startsWith("error " + applicationTitle() + "|"));
    QVERIFY(QFileInfo(QString::fromLatin1(SettingsFileName)).isDir());
  }

  // Per the rows, a full stop is added after a letter, a digit, a quote or a slash. Full stops,
  // exclamation marks, commas, parentheses and blanks are left as they are, and an empty message
  // stays empty.
  void errorReportAddsAFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("letter gets one") << "Cannot open clipboard" << "Cannot open clipboard.";
    QTest::newRow("digit gets one") << "I/O error 112" << "I/O error 112.";
    QTest::newRow("quote gets one") << "'x' is" << "'x' is.";
    QTest::newRow("full stop stays") << "Done." << "Done.";
    QTest::newRow("exclamation stays") << "Stop!" << "Stop!";
    QTest::newRow("comma stays") << "a," << "a,";
    QTest::newRow("parenthesis stays") << "(a)" << "(a)";
    QTest::newRow("blank stays") << "a " << "a ";
    QTest::newRow("slash gets one") << "a/" << "a/.";
    QTest::newRow("empty stays empty") << "" << "";
    // clang-format on
  }
  void errorReportAddsAFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(errorReportText(message.toStdString())), shown);
  }

  // The title is the file name up to its first full stop, with the first letter kept and the rest
  // lowered. For "PayRoll.v2.exe" the name is cut to "PayRoll" and "ayRoll" lowered, giving
  // "Payroll". A dot in a folder name plays no part.
  void applicationTitleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // clang-format off
    QTest::newRow("plain name") << "/usr/bin/Payroll" << "Payroll";
    QTest::newRow("upper case lowered after the first") << "/opt/PAYROLL" << "Payroll";
    QTest::newRow("cut at the first full stop") << "PayRoll.v2.exe" << "Payroll";
    QTest::newRow("first letter kept as it is") << "./payroll" << "payroll";
    QTest::newRow("folder with a dot is dropped") << "/a.b/CALC" << "Calc";
    // clang-format on
  }
  void applicationTitleRule() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(QString::fromStdString(applicationTitle(path.toStdString())), title);
  }

  // The real Qt boxes: inspected and closed while they are open.
  void realBoxesHaveTheirTitlesIconsAndOneButton_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    // clang-format off
    QTest::newRow("warning") << 0 << "Warning" << int(QMessageBox::Warning);
    QTest::newRow("error") << 1 << "Payroll" << int(QMessageBox::Critical);
    QTest::newRow("plain") << 2 << "Payroll" << int(QMessageBox::NoIcon);
    // clang-format on
  }
  void realBoxesHaveTheirTitlesIconsAndOneButton() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    // After this, the boxes below are real widgets, reached through activeModalWidget.
    setPlatform(nullptr);
    TForm1& form = fixture->start();
    // What the open box shows is taken down and the box closed at once; the checks follow
    // once it is closed, so that a failing one cannot leave the box open.
    struct Seen {
      bool box = false;
      QString title;
      int icon = -1;
      qsizetype buttons = 0;
      bool okIsDefault = false;
      bool okIsEscape = false;
      bool onTop = false;
      Qt::WindowModality modality = Qt::NonModal;
      bool windowActive = true;
      QString text;
    } seen;
    // A box call blocks in its own event loop until the box closes. This zero-time timer therefore
    // fires while the box is open, notes what it shows and closes it, all before the box call
    // returns.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      // The warning and error kinds open a QMessageBox.
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        seen = {true,
                box->windowTitle(),
                int(box->icon()),
                box->buttons().size(),
                ok != nullptr && box->defaultButton() == ok,
                ok != nullptr && box->escapeButton() == ok,
                bool(box->windowFlags() & Qt::WindowStaysOnTopHint),
                box->windowModality(),
                form.isActiveWindow(),
                box->text()};
        if (ok != nullptr) {
          // Clicking OK closes the box and lets the blocking call return.
          ok->click();
          return;
        }
      }
      // The plain box is a box of its own, so that it can fit the screen: no icon at all,
      // and Escape closes it as its one button does.
      if (auto* box = qobject_cast<PlainBox*>(modal)) {
        const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        bool pictures = false;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
          // The icon is recorded as -1 if any label shows a pixmap.
          pictures = pictures || !label->pixmap().isNull();
        }
        seen = {true,
                box->windowTitle(),
                pictures ? -1 : int(QMessageBox::NoIcon),
                buttons.size(),
                buttons.size() == 1 && buttons[0]->isDefault() && buttons[0]->text() == "OK",
                false,
                bool(box->windowFlags() & Qt::WindowStaysOnTopHint),
                box->windowModality(),
                form.isActiveWindow(),
                box->text()};
        QTest::keyClick(box, Qt::Key_Escape);
        // If Escape did not close the box, its button is clicked, so that the blocking call still
        // returns.
        seen.okIsEscape = !box->isVisible();
        if (!seen.okIsEscape && !buttons.isEmpty()) buttons[0]->click();
        return;
      }
      // Any other modal widget is closed too, so the test never hangs. seen.box then stays false,
      // and the test fails at once.
      if (modal != nullptr) modal->close();
    });
    // Each text holds a carriage return, which shows how each kind handles line breaks.
    if (kind == 0) platform().warningBox(&form, QStringLiteral("a\rb"));
    if (kind == 1) platform().errorBox(&form, QStringLiteral("Payroll"), QStringLiteral("a\rb"));
    if (kind == 2) platform().plainBox(&form, QStringLiteral("Payroll"), QStringLiteral("a\rb"));
    QVERIFY2(seen.box, "no message box was open");
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.buttons, qsizetype(1));
    QVERIFY2(seen.okIsDefault, "OK is not the default button");
    QVERIFY2(seen.okIsEscape, "OK is not the escape button");
    QVERIFY2(seen.onTop, "the box is not kept on top");
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    // While the modal box was open the window was not the active window.
    QVERIFY2(!seen.windowActive, "the window stayed active behind the box");
    // The plain box shows the carriage return as a newline; the other two keep it.
    QCOMPARE(seen.text, kind == 2 ? QStringLiteral("a\nb") : QStringLiteral("a\rb"));
  }

  void realHomePageGoesToTheDesktop() {
    setPlatform(nullptr);
    UrlCatcher catcher;
    // The https handler gets the address instead of the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    TForm1& form = fixture->start();
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    // Removed before any check. The handler points at the local catcher, which must not be left
    // registered once it is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened,
             QList<QUrl>({QUrl(QString::fromLatin1(HomePageUrl.data(), HomePageUrl.size()))}));
  }
};

// A box that nobody closes fails its test function after 20 seconds.
PAYROLL_WINDOW_TEST_MAIN(TestWindow)

#include "test_window.moc"
