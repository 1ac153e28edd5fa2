// The window under a dark desktop theme: it keeps the light classic scheme its fixed
// colours are chosen against, pixel for pixel, whenever the dark palette arrives.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "colour_contrast.hpp"
#include "window_fixture.hpp"

using namespace payroll;

namespace {

// A dark desktop scheme as a platform theme would give it: light text on dark grey.
QPalette darkPalette() {
  QPalette dark;
  const QColor window(45, 45, 45), base(30, 30, 30), text(235, 235, 235), grey(127, 127, 127);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::WindowText, disabled ? grey : text);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, window);
    dark.setColor(group, QPalette::Text, disabled ? grey : text);
    dark.setColor(group, QPalette::Button, QColor(60, 60, 60));
    dark.setColor(group, QPalette::ButtonText, disabled ? grey : text);
    dark.setColor(group, QPalette::Light, QColor(80, 80, 80));
    dark.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
    dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
    dark.setColor(group, QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(group, QPalette::Shadow, Qt::black);
    dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(group, QPalette::HighlightedText, Qt::black);
    dark.setColor(group, QPalette::ToolTipBase, window);
    dark.setColor(group, QPalette::ToolTipText, text);
    dark.setColor(group, QPalette::PlaceholderText, grey);
  }
  return dark;
}

using test::contrast;
using test::luminance;

// The strongest contrast any pixel inside `area` of the image makes with `background`:
// the ink of the text there.
double inkContrast(const QImage& image, const QRect& area, QColor background) {
  double best = 1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      best = std::max(best, contrast(image.pixelColor(x, y), background));
    }
  }
  return best;
}

// Within a few steps of `expected` in each channel: the style shades some surfaces.
bool near(QColor actual, QColor expected) {
  return std::abs(actual.red() - expected.red()) <= 8 &&
         std::abs(actual.green() - expected.green()) <= 8 &&
         std::abs(actual.blue() - expected.blue()) <= 8;
}

// The window as drawn once the events of its showing have been handled (it is active, the
// gross box has the focus).
QImage picture(QWidget& window) {
  if (!QTest::qWaitForWindowActive(&window)) qFatal("the window never became active");
  QApplication::processEvents();
  return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

const QColor Lime(0, 255, 0), Aqua(0, 255, 255), Yellow(255, 255, 0), White(255, 255, 255);

}  // namespace

class TestTheme : public WindowTest {
  Q_OBJECT

 private:
  QPalette original;

  // The window on the screen under the dark palette, beside a panel of plain controls that
  // show the theme, when PAYROLL_DARK_SCREENSHOT names a file (under a real X server).
  static void saveScreenshot(TForm1& form) {
    const QString file = qEnvironmentVariable("PAYROLL_DARK_SCREENSHOT");
    if (file.isEmpty()) return;
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("Dark theme"));
    auto* column = new QVBoxLayout(&panel);
    column->addWidget(new QLabel(QStringLiteral("Other programs")));
    column->addWidget(new QLineEdit(QStringLiteral("an edit box")));
    column->addWidget(new QPushButton(QStringLiteral("A button")));
    column->addWidget(new QRadioButton(QStringLiteral("A choice")));
    panel.setGeometry(form.geometry().right() + 30, form.y(), 200, panel.sizeHint().height());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QApplication::processEvents();
    const QRect area = form.frameGeometry().united(panel.frameGeometry()).adjusted(-8, -8, 8, 8);
    QVERIFY(QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(file));
  }

 private slots:
  void initTestCase() {
    original = QApplication::palette();
    // A steady caret: the two pictures must not differ by a blink.
    QApplication::setCursorFlashTime(0);
  }
  void cleanup() {
    WindowTest::cleanup();
    QApplication::setPalette(original);
    for (const char* name : {"QLineEdit", "QPushButton", "QRadioButton", "QGroupBox", "QLabel"}) {
      QApplication::setPalette(original, name);
    }
  }

  void darkThemeLeavesTheWindowAsItIs_data() {
    QTest::addColumn<int>("when");
    QTest::newRow("dark palette before the window is made") << 0;
    QTest::newRow("theme switched to dark while it runs") << 1;
    QTest::newRow("dark palettes for each kind of control") << 2;
  }
  void darkThemeLeavesTheWindowAsItIs() {
    QFETCH(int, when);
    const QImage light = picture(fixture->start());
    fixture = std::make_unique<WindowFixture>();

    if (when == 0) QApplication::setPalette(darkPalette());
    if (when == 2) {
      // Some themes give each kind of control its own palette.
      for (const char* name : {"QLineEdit", "QPushButton", "QRadioButton", "QGroupBox", "QLabel"}) {
        QApplication::setPalette(darkPalette(), name);
      }
    }
    TForm1& form = fixture->start();
    if (when == 1) QApplication::setPalette(darkPalette());
    const QImage dark = picture(form);
    QCOMPARE(dark.size(), light.size());

    // What the user reads: black on lime, aqua, white and grey, red on yellow.
    for (QLabel* label : {form.Label1, form.Label6, form.Label2, form.Label3, form.Label4,
                          form.Label5, form.Label7}) {
      QCOMPARE(dark.pixelColor(label->geometry().topLeft()), Lime);
      const double ratio = inkContrast(dark, label->geometry(), Lime);
      QVERIFY2(ratio >= 7, qPrintable(QStringLiteral("%1: %2:1").arg(label->text()).arg(ratio)));
    }
    const QRect other = form.Edit6->geometry();
    QCOMPARE(dark.pixelColor(other.right() - 5, other.center().y()), White);
    QVERIFY(inkContrast(dark, other.adjusted(2, 2, -2, -2), White) >= 7);
    const QRect net = form.Edit5->geometry();
    QCOMPARE(dark.pixelColor(net.right() - 5, net.center().y()), Yellow);
    const QRect period = form.RadioGroup2->geometry();
    const QColor behindChoices = dark.pixelColor(period.right() - 8, period.center().y());
    QVERIFY2(near(behindChoices, Aqua), qPrintable(behindChoices.name()));
    QVERIFY(inkContrast(dark, period, Aqua) >= 7);
    const QRect calculate = form.Button1->geometry();
    const QColor face = dark.pixelColor(calculate.left() + 6, calculate.top() + 6);
    QVERIFY2(luminance(face) > 0.6 && std::abs(face.red() - face.blue()) < 16,
             qPrintable(face.name()));
    QVERIFY(inkContrast(dark, calculate.adjusted(4, 4, -4, -4), face) >= 7);

    // And nothing else differs from the window under the light palette either.
    QVERIFY(dark == light);
    saveScreenshot(form);
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestTheme)

#include "test_theme.moc"
