// The calculator window on the offscreen platform: start-up and shutdown with the
// settings file, the commands, and the general error report.
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "texts.hpp"
#include "window_fixture.hpp"

using namespace payroll;

namespace {

QStringList results(const TForm1& form) {
  return {form.Edit2->text(), form.Edit3->text(), form.Edit4->text(), form.Edit5->text()};
}

const QString Zero = QStringLiteral("  0.00");

}  // namespace

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

class TestWindow : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<WindowFixture> fixture;

 private slots:
  void init() { fixture = std::make_unique<WindowFixture>(); }
  void cleanup() { fixture.reset(); }

  void firstStartWithoutFile() {
    TForm1& form = fixture->start();
    QCOMPARE(form.windowTitle(), QStringLiteral("Talvex Withholding Tax 2015"));
    QCOMPARE(form.pos(), QPoint(20, 20));
    QCOMPARE(form.size(), QSize(332, 245));
    QCOMPARE(form.Edit1->text(), QStringLiteral("0.00"));
    QCOMPARE(form.Edit6->text(), QStringLiteral("0.00"));
    QCOMPARE(form.Edit7->text(), QStringLiteral("1"));
    QCOMPARE(form.RadioGroup1->itemIndex(), status::Single);
    QCOMPARE(form.RadioGroup2->itemIndex(), period::Weekly);
    QCOMPARE(results(form), QStringList({Zero, Zero, Zero, Zero}));
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 6.2%. Click to Toggle"));
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(fixture->recorder.log.isEmpty());
  }

  void controlsCarryTheirNamesAndTabOrder() {
    TForm1& form = fixture->start();
    // Tab walks the tab stops in this order; the other buttons and the result boxes take
    // the focus only when clicked.
    const QStringList expected = {"Edit1", "Edit6", "Button1", "RadioGroup2",
                                  "RadioGroup1", "Edit7", "Button6", "Button7"};
    QStringList visited;
    QWidget* widget = form.Edit1;
    for (int i = 0; i < 100 && visited.size() < expected.size(); ++i) {
      QWidget* owner = widget;
      while (owner->parentWidget() != &form) owner = owner->parentWidget();
      if (widget->focusPolicy() & Qt::TabFocus) {
        if (visited.isEmpty() || visited.last() != owner->objectName()) {
          visited << owner->objectName();
        }
      }
      widget = widget->nextInFocusChain();
    }
    QCOMPARE(visited, expected);
    for (QWidget* box : {static_cast<QWidget*>(form.Edit2), static_cast<QWidget*>(form.Button3)}) {
      QCOMPARE(box->focusPolicy(), Qt::ClickFocus);
    }
    QVERIFY(form.Edit5->isReadOnly());
    QCOMPARE(form.Edit5->toolTip(), QStringLiteral("Click to copy single value to clipboard."));
  }

  void calculateShowsTheFourResults() {
    TForm1& form = fixture->start();
    form.Edit1->setText(QStringLiteral("900"));
    form.Edit7->setText(QStringLiteral("2"));
    form.RadioGroup2->setItemIndex(period::BiWeekly);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(results(form), QStringList({"-57.86", "-55.80", "-13.05", "773.29"}));
  }

  void clearThenCalculate() {
    TForm1& form = fixture->start();
    form.RadioGroup1->setItemIndex(status::Married);
    form.Edit1->setText(QStringLiteral("500"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    for (QLineEdit* box :
         {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7}) {
      QCOMPARE(box->text(), QStringLiteral("0"));
    }
    QCOMPARE(form.RadioGroup1->itemIndex(), status::Married);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(results(form), QStringList({Zero, Zero, Zero, Zero}));
    QVERIFY(fixture->recorder.log.isEmpty());
  }

  void toggleSwitchesTheRateAndRecalculates() {
    TForm1& form = fixture->start();
    form.Edit1->setText(QStringLiteral("100"));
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
    WindowFixture::writeSettings("20\r\n20\r\n100\r\n0\r\n1\r\n0\r\n0\r\n4.2\r\n");
    TForm1& form = fixture->start();
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 4.2%. Click to Toggle"));
    QCOMPARE(form.Edit3->text(), QStringLiteral(" -4.20"));
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(SSRate), QStringLiteral("0.0"));
  }

  void settingsFileIsAppliedAndPlacesTheWindow() {
    WindowFixture::writeSettings("300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n");
    TForm1& form = fixture->start();
    QCOMPARE(form.pos(), QPoint(400, 300));
    QCOMPARE(form.Edit1->text(), QStringLiteral("750.00"));
    QCOMPARE(form.Edit6->text(), QStringLiteral("-25"));
    QCOMPARE(form.Edit7->text(), QStringLiteral("2"));
    QCOMPARE(form.RadioGroup1->itemIndex(), status::Married);
    QCOMPARE(form.RadioGroup2->itemIndex(), period::Monthly);
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 0.0%. Click to Toggle"));
    QCOMPARE(form.Edit3->text(), Zero);
    QVERIFY(form.Edit5->text() != QStringLiteral("0"));
  }

  void positionAndIndexesAreClamped_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("period");
    QTest::newRow("zero and negative positions fall back to 20")
        << QByteArray("0\r\n-5\r\n0\r\n0\r\n0\r\n0\r\n0\r\n6.2\r\n") << QPoint(20, 20) << 0 << 0;
    QTest::newRow("status 5 is married, period -7 is none")
        << QByteArray("50\r\n60\r\n0\r\n0\r\n0\r\n5\r\n-7\r\n6.2\r\n") << QPoint(60, 50) << 1
        << -1;
    QTest::newRow("status -1 is none, period 9 is monthly")
        << QByteArray("50\r\n60\r\n0\r\n0\r\n0\r\n-1\r\n9\r\n6.2\r\n") << QPoint(60, 50) << -1
        << 3;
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
    for (QRadioButton* choice : form.RadioGroup2->findChildren<QRadioButton*>()) {
      if (choice->isChecked()) checked << choice->text();
    }
    const QStringList names = {"Weekly", "BiWeekly", "SemiMonthly", "Monthly"};
    QCOMPARE(checked, period < 0 ? QStringList() : QStringList({names[period]}));
  }

  void invalidGrossIsWarnedTwiceBeforeTheWindowAppears() {
    WindowFixture::writeSettings("20\r\n20\r\n12,50\r\n0\r\n1\r\n0\r\n0\r\n6.2\r\n");
    QList<bool> windowVisible;
    fixture->recorder.onBox = [&] {
      QWindow* native = Form1->windowHandle();
      windowVisible << (native != nullptr && native->isVisible());
    };
    TForm1& form = fixture->start();
    QCOMPARE(fixture->recorder.log,
             QStringList({"warning Error in Gross Salary", "beep", "warning Error in Gross Salary",
                          "beep"}));
    QCOMPARE(windowVisible, QList<bool>({false, false}));
    QVERIFY(form.isVisible());
    QCOMPARE(form.Edit1->text(), QStringLiteral("12,50"));
    QCOMPARE(form.Edit2->text(), QStringLiteral("0"));
  }

  void badNumberInTheFileStopsTheLoad() {
    WindowFixture::writeSettings("300\r\n400\r\n750.00\r\n-25\r\n2\r\nabc\r\n3\r\n0.0\r\n");
    TForm1& form = fixture->start();
    const QString report = QStringLiteral("error ") + applicationTitle() +
                           QStringLiteral("|Invalid numeric input.");
    QCOMPARE(fixture->recorder.log, QStringList({report, report}));
    // What was read before the bad number stays; placing, caption and calculation are skipped.
    QCOMPARE(form.Edit1->text(), QStringLiteral("750.00"));
    QCOMPARE(form.Edit7->text(), QStringLiteral("2"));
    QCOMPARE(form.RadioGroup1->itemIndex(), status::Single);
    QCOMPARE(form.pos(), QPoint(20, 20));
    QCOMPARE(form.Button7->text(), QStringLiteral("Social Security is 6.2%. Click to Toggle"));
    QCOMPARE(form.Edit2->text(), QStringLiteral("0"));
  }

  void invalidAmountsWarnThenBeepAndChangeNothing_data() {
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("warning");
    QTest::newRow("thousands comma") << "1,000" << "0" << "Error in Gross Salary";
    QTest::newRow("trailing blank") << "100 " << "0" << "Error in Gross Salary";
    QTest::newRow("empty gross") << "" << "0" << "Error in Gross Salary";
    QTest::newRow("letters in other") << "100" << "ten" << "Error in Other/Misc";
  }
  void invalidAmountsWarnThenBeepAndChangeNothing() {
    QFETCH(QString, gross);
    QFETCH(QString, other);
    QFETCH(QString, warning);
    TForm1& form = fixture->start();
    const CalculatorFields before = form.fields();
    form.Edit1->setText(gross);
    form.Edit6->setText(other);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(fixture->recorder.log, QStringList({"warning " + warning, "beep"}));
    QCOMPARE(results(form), QStringList({Zero, Zero, Zero, Zero}));
    QCOMPARE(form.fields().Edit2, before.Edit2);
  }

  void conversionErrorsAreReportedWithAFullStop_data() {
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("dependents");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("withholding");
    QTest::newRow("dependents a word") << "500" << "two" << "'two' is not a valid integer value."
                                       << Zero;
    QTest::newRow("dependents empty") << "500" << "" << "'' is not a valid integer value." << Zero;
    // e5 passes the strict check as 0, so the withholding is written before the read-back fails.
    QTest::newRow("bare exponent gross")
        << "e5" << "0" << "'e5' is not a valid floating point value." << Zero;
  }
  void conversionErrorsAreReportedWithAFullStop() {
    QFETCH(QString, gross);
    QFETCH(QString, dependents);
    QFETCH(QString, message);
    QFETCH(QString, withholding);
    TForm1& form = fixture->start();
    form.Edit2->setText(QStringLiteral("old"));
    form.Edit5->setText(QStringLiteral("old"));
    form.Edit1->setText(gross);
    form.Edit7->setText(dependents);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(fixture->recorder.log, QStringList({"error " + applicationTitle() + "|" + message}));
    QCOMPARE(form.Edit5->text(), QStringLiteral("old"));
    QCOMPARE(form.Edit2->text(), gross == QStringLiteral("e5") ? withholding : "old");
    // The program goes on: the next command works.
    form.Edit1->setText(QStringLiteral("500"));
    form.Edit7->setText(QStringLiteral("0"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit5->text(), QStringLiteral("402.25"));
  }

  void helpShowsThePlainBox() {
    TForm1& form = fixture->start();
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QCOMPARE(fixture->recorder.log,
             QStringList({"plain " + applicationTitle() + "|" + QString::fromStdString(helpText())}));
    const QStringList lines = QString::fromStdString(helpText()).split(QLatin1Char('\r'));
    QCOMPARE(lines.size(), 21);
    QCOMPARE(lines[0], QStringLiteral("   TALVEX FEDERAL TAX PAYROLL WITHHOLDING CALCULATOR  "));
    QCOMPARE(lines[1], QString(22, QLatin1Char(' ')) +
                           QStringLiteral("Version 15 for Tax Calendar Year 2015"));
    QCOMPARE(lines[16], QStringLiteral("TALVEX  PAYROLL PRODUCT PAGE:"));
    QCOMPARE(lines[17], QString::fromLatin1(ProductPageUrl.data(), ProductPageUrl.size()));
    QCOMPARE(lines[19], QStringLiteral("TALVEX  GRAPHICS  EMAIL ADDRESS:"));
    QCOMPARE(lines[20], QString::fromLatin1(ContactEmail.data(), ContactEmail.size()));
    QVERIFY(lines[2].isEmpty() && lines[12].isEmpty() && lines[15].isEmpty() &&
            lines[18].isEmpty());
  }

  void homePageOpensTheMakersAddress() {
    TForm1& form = fixture->start();
    const CalculatorFields before = form.fields();
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    QCOMPARE(fixture->recorder.log,
             QStringList({"open " + QString::fromLatin1(HomePageUrl.data(), HomePageUrl.size())}));
    QVERIFY(form.fields() == before);
  }

  void closeSavesTheSettings() {
    TForm1& form = fixture->start();
    form.move(123, 77);
    form.Edit1->setText(QStringLiteral(" 12 34 "));
    form.Edit6->setText(QString());
    form.Edit7->setText(QStringLiteral("3"));
    form.RadioGroup1->setItemIndex(status::None);
    form.RadioGroup2->setItemIndex(period::SemiMonthly);
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(WindowFixture::readSettings(),
             QByteArray("77\r\n123\r\n 12 34 \r\n\r\n3\r\n-1\r\n2\r\n0.0\r\n"));
  }

  void failedSaveIsReportedAndTheWindowStillCloses() {
    TForm1& form = fixture->start();
    QDir().mkdir(QString::fromLatin1(SettingsFileName));  // a folder cannot be replaced
    form.close();
    QVERIFY(!form.isVisible());
    QCOMPARE(fixture->recorder.log.size(), 1);
    QVERIFY(fixture->recorder.log[0].startsWith("error " + applicationTitle() + "|"));
    QVERIFY(QFileInfo(QString::fromLatin1(SettingsFileName)).isDir());
  }

  void errorReportAddsAFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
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
  }
  void errorReportAddsAFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(errorReportText(message.toStdString())), shown);
  }

  void applicationTitleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain name") << "/usr/bin/Payroll" << "Payroll";
    QTest::newRow("upper case lowered after the first") << "/opt/PAYROLL" << "Payroll";
    QTest::newRow("cut at the first full stop") << "PayRoll.v2.exe" << "Payroll";
    QTest::newRow("first letter kept as it is") << "./payroll" << "payroll";
    QTest::newRow("folder with a dot is dropped") << "/a.b/CALC" << "Calc";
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
    QTest::newRow("warning") << 0 << "Warning" << int(QMessageBox::Warning);
    QTest::newRow("error") << 1 << "Payroll" << int(QMessageBox::Critical);
    QTest::newRow("plain") << 2 << "Payroll" << int(QMessageBox::NoIcon);
  }
  void realBoxesHaveTheirTitlesIconsAndOneButton() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    setPlatform(nullptr);
    TForm1& form = fixture->start();
    bool inspected = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      QCOMPARE(box->windowTitle(), title);
      QCOMPARE(int(box->icon()), icon);
      QCOMPARE(box->buttons().size(), 1);
      QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
      QCOMPARE(box->escapeButton(), box->button(QMessageBox::Ok));
      QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
      QCOMPARE(box->windowModality(), Qt::ApplicationModal);
      QVERIFY(!form.isActiveWindow());
      QCOMPARE(box->text(), kind == 2 ? QStringLiteral("a\nb") : QStringLiteral("a\rb"));
      inspected = true;
      box->button(QMessageBox::Ok)->click();
    });
    if (kind == 0) platform().warningBox(&form, QStringLiteral("a\rb"));
    if (kind == 1) platform().errorBox(&form, QStringLiteral("Payroll"), QStringLiteral("a\rb"));
    if (kind == 2) platform().plainBox(&form, QStringLiteral("Payroll"), QStringLiteral("a\rb"));
    QVERIFY(inspected);
  }

  void realHomePageGoesToTheDesktop() {
    setPlatform(nullptr);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    TForm1& form = fixture->start();
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened,
             QList<QUrl>({QUrl(QString::fromLatin1(HomePageUrl.data(), HomePageUrl.size()))}));
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestWindow)

#include "test_window.moc"
