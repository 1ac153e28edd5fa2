// The window on a real X server under a real window manager (tests/ui/on_x.sh gives it
// Xvfb and jwm), on Qt's X platform, with Qt's own boxes and clipboard: keys pressed on the
// X server itself, so that they come with the text the X platform gives them; the real X
// clipboard read by another program; the focus frame measured on the screen's pixels; the
// help box on the screen at the scale and font size of the run (QT_SCALE_FACTOR).
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <QtTest>
#include <functional>

#include "colour_contrast.hpp"
#include "command_keys.hpp"
#include "ui/plain_box.hpp"
#include "ui/texts.hpp"
#include "window_fixture.hpp"
#include "x_server.hpp"

using namespace payroll;

namespace {

QStringList results(const TForm1& form) {
  return {form.Edit2->text(), form.Edit3->text(), form.Edit4->text(), form.Edit5->text()};
}

// What another program reads from the X clipboard. The window serves the request from
// the event loop, which runs while the reader does.
QString clipboardAsOthersReadIt() {
  QProcess reader;
  reader.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
  if (!reader.waitForStarted(5000)) return QStringLiteral("(xclip did not start)");
  QDeadlineTimer deadline(10000);
  while (reader.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (reader.state() != QProcess::NotRunning) {
    reader.kill();
    reader.waitForFinished();
    return QStringLiteral("(xclip did not end)");
  }
  return QString::fromLatin1(reader.readAllStandardOutput());
}

// The part of the screen around `control` (`margin` pixels on each side), once what the
// screen shows there has settled: two grabs a little apart alike.
QImage screenAround(const QWidget& control, int margin) {
  const QRect area(control.mapToGlobal(QPoint(-margin, -margin)),
                   control.size() + QSize(2 * margin, 2 * margin));
  QScreen* screen = control.screen();
  QImage last;
  for (int attempt = 0; attempt < 40; ++attempt) {
    QApplication::processEvents();
    QTest::qWait(25);
    const QImage now = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    if (now == last) return now;
    last = now;
  }
  return last;
}

// Runs `inspect` on the modal box once it stands still on the screen with its frame (the
// same place on the X server for a quarter of a second), after `open` (which opens it and
// runs it) has started; the box is closed after it.
bool inspectOpenBox(XServer& server, const std::function<void()>& open,
                    const std::function<void(QDialog&)>& inspect) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(50);
  int polls = 0, still = 0;
  QRect last;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (++polls > 300) poll.stop();
    if (box == nullptr || !box->isVisible() || box->windowHandle() == nullptr ||
        !box->windowHandle()->isExposed()) {
      return;
    }
    const QRect frame = server.frameOnScreen(box->winId());
    still = frame == last ? still + 1 : 0;
    last = frame;
    if (still < 5) return;
    poll.stop();
    seen = true;
    inspect(*box);
    box->accept();
  });
  poll.start();
  open();
  const QDeadlineTimer deadline(20000);
  while (poll.isActive() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return seen;
}

}  // namespace

class TestOnX : public WindowTest {
  Q_OBJECT

 private:
  std::unique_ptr<XServer> server;

  // The window shown and active, as the window manager makes it.
  TForm1& startActive() {
    TForm1& form = fixture->start();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) qFatal("the window never became active");
    return form;
  }

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    server = std::make_unique<XServer>();
    // A steady caret and no hints popping up: the pictures must not differ by either.
    QApplication::setCursorFlashTime(0);
  }
  void cleanupTestCase() { server.reset(); }
  void cleanup() {
    QToolTip::hideText();
    WindowTest::cleanup();
  }

  void commandKeysTypeNothing_data() { test::addBoxAndModifierRows(); }
  void commandKeysTypeNothing() {
    test::verifyCommandKeysTypeNothing(
        startActive(), fixture->recorder.log,
        [this](QLineEdit&, Qt::Key key, Qt::KeyboardModifiers held) {
          return server->pressAndWait(key, held);
        },
        // jwm switches to desktop N on Alt with the digit N: the window never sees those.
        [](Qt::Key key, Qt::KeyboardModifiers held) {
          return held == Qt::AltModifier && key >= Qt::Key_1 && key <= Qt::Key_9;
        });
  }

  // Dependents 2: Alt+C then Alt+O used to leave "2co" in the box, and it was saved so.
  void altCThenAltOInTheDependentsBox() {
    setPlatform(nullptr);
    TForm1& form = startActive();
    form.Edit7->setText(QStringLiteral("2"));
    form.Edit7->setFocus(Qt::MouseFocusReason);
    form.Edit7->setCursorPosition(1);
    QVERIFY(server->pressAndWait(Qt::Key_C, Qt::AltModifier));
    QVERIFY(server->pressAndWait(Qt::Key_O, Qt::AltModifier));
    QCOMPARE(form.Edit7->text(), QStringLiteral("2"));
    QVERIFY(clipboardAsOthersReadIt().endsWith(QLatin1String("\r\nWeekly\r\nSingle\r\n2")));
    form.close();
    QVERIFY(WindowFixture::readSettings().contains("\r\n2\r\n0\r\n0\r\n6.2\r\n"));
  }

  // Each shortcut on the real X server, with Qt's own boxes and the real clipboard, from
  // the dependents box: its command runs and the box keeps its text.
  void shortcutsRunTheirCommands_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    for (const test::CommandKey& command : test::CommandKeys) {
      QTest::newRow(command.name) << int(command.key) << int(command.modifiers);
    }
  }
  void shortcutsRunTheirCommands() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    setPlatform(nullptr);
    TForm1& form = startActive();
    form.Edit1->setText(QStringLiteral("900"));
    form.Edit7->setText(QStringLiteral("2"));
    form.Edit7->setFocus(Qt::MouseFocusReason);
    const auto held = Qt::KeyboardModifiers::fromInt(unsigned(modifiers));
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    if (name.contains(QLatin1String("help"))) {
      QString shown;
      QVERIFY(inspectOpenBox(
          *server, [&] { QVERIFY(server->press(Qt::Key(key), held)); },
          [&](QDialog& box) {
            if (auto* plain = qobject_cast<PlainBox*>(&box)) shown = plain->text();
          }));
      QCOMPARE(shown, QString::fromLatin1(helpText().c_str()).replace(u'\r', u'\n'));
      return;
    }
    if (name.contains(QLatin1String("exits"))) {
      QVERIFY(server->press(Qt::Key(key), held));
      QTRY_VERIFY(!form.isVisible());
      QCOMPARE(WindowFixture::readSettings(),
               QByteArray("20\r\n20\r\n900\r\n0.00\r\n2\r\n0\r\n0\r\n6.2\r\n"));
      return;
    }
    QVERIFY(server->pressAndWait(Qt::Key(key), held));
    QCOMPARE(form.Edit7->text(), name.contains(QLatin1String("clears")) ? "0" : "2");
    if (name.contains(QLatin1String("calculates"))) {
      QCOMPARE(results(form), QStringList({"-96.43", "-55.80", "-13.05", "734.72"}));
    } else if (name.contains(QLatin1String("clears"))) {
      QCOMPARE(form.Edit1->text(), QStringLiteral("0"));
      QCOMPARE(form.Edit2->text(), QStringLiteral("0"));
    } else {
      QVERIFY(QToolTip::isVisible());
      QCOMPARE(QToolTip::text(), QStringLiteral("Copied"));
      const QString zero = QStringLiteral("  0.00");
      QCOMPARE(clipboardAsOthersReadIt(),
               QStringList({"900", "0.00", zero, zero, zero, zero, "Weekly", "Single", "2"})
                   .join(QStringLiteral("\r\n")));
    }
  }

  // While a box is open the window is disabled: its keys do nothing there (no second help
  // box stacked on the first, no Clear behind the box, no exit), and Return closes the box.
  void commandKeysWaitWhileABoxIsOpen() {
    setPlatform(nullptr);
    TForm1& form = startActive();
    form.Edit7->setText(QStringLiteral("2"));
    int boxes = 0;
    bool keysArrived = true;
    QVERIFY(inspectOpenBox(
        *server, [&] { QVERIFY(server->press(Qt::Key_F1)); },
        [&](QDialog&) {
          for (const test::CommandKey& command : test::CommandKeys) {
            keysArrived = server->pressAndWait(command.key, command.modifiers) && keysArrived;
          }
          for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<const QDialog*>(window) != nullptr && window->isVisible()) ++boxes;
          }
        }));
    QVERIFY(keysArrived);
    QCOMPARE(boxes, 1);
    QVERIFY(form.isVisible());
    QCOMPARE(form.Edit7->text(), QStringLiteral("2"));
    QCOMPARE(form.Edit2->text(), QStringLiteral("  0.00"));
  }

  // The focus on each button, measured on the screen: the pixels of its two-pixel frame
  // against the window around it, the button's face inside it, and the same pixels
  // without the focus.
  void focusFrameStandsOut_data() {
    QTest::addColumn<QString>("button");
    for (const char* button :
         {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button7"}) {
      QTest::newRow(button) << button;
    }
  }
  void focusFrameStandsOut() {
    QFETCH(QString, button);
    TForm1& form = startActive();
    QPushButton* control = form.findChild<QPushButton*>(button);
    QVERIFY(qFuzzyCompare(control->devicePixelRatioF(), 1.0));
    constexpr int margin = 2;
    form.Edit1->setFocus(Qt::OtherFocusReason);
    const QImage without = screenAround(*control, margin);
    control->setFocus(Qt::TabFocusReason);
    const QImage with = screenAround(*control, margin);
    QCOMPARE(with.size(), without.size());
    const int width = control->width(), height = control->height();
    double outside = 21, inside = 21, change = 21;
    // Along each edge, away from the corners: depth 0 and 1 are the frame, -1 lies
    // outside the button and 2 inside the frame, on the button's face where the caption
    // does not reach the edge (a wide caption touches the frame of a narrow button).
    auto measure = [&](auto at) {
      const bool face = test::luminance(at(without, 2)) > 0.5;
      for (int depth = 0; depth < 2; ++depth) {
        const QColor frame = at(with, depth);
        outside = std::min(outside, test::contrast(frame, at(with, -1)));
        if (face) inside = std::min(inside, test::contrast(frame, at(with, 2)));
        change = std::min(change, test::contrast(frame, at(without, depth)));
      }
    };
    for (int x = 4; x < width - 4; ++x) {
      measure([&](const QImage& image, int d) { return image.pixelColor(margin + x, margin + d); });
      measure([&](const QImage& image, int d) {
        return image.pixelColor(margin + x, margin + height - 1 - d);
      });
    }
    for (int y = 4; y < height - 4; ++y) {
      measure([&](const QImage& image, int d) { return image.pixelColor(margin + d, margin + y); });
      measure([&](const QImage& image, int d) {
        return image.pixelColor(margin + width - 1 - d, margin + y);
      });
    }
    qInfo(
        "%s focus frame: %.2f:1 against the window, %.2f:1 against the face, %.2f:1 "
        "against the same pixels unfocused",
        qPrintable(control->text()), outside, inside, change);
    QVERIFY2(outside >= 3, qPrintable(QString::number(outside)));
    QVERIFY2(inside >= 3, qPrintable(QString::number(inside)));
    QVERIFY2(change >= 3, qPrintable(QString::number(change)));
  }

  // The help box at the run's scale (QT_SCALE_FACTOR), with the application's font and
  // larger ones: inside the screen's available area with its frame, all its text there,
  // unchanged, a scroll bar reaching what does not fit and none for a text that fits, its OK
  // button inside the box.
  // Two cells of a spreadsheet column that another program holds on the X clipboard,
  // pasted with Ctrl+V pressed on the server, or on the primary selection, pasted with the
  // middle button: the gross box takes the first line, which calculates and saves alone.
  void cellsOfAnotherProgram_data() {
    QTest::addColumn<QString>("selection");  // as xclip names it
    QTest::newRow("clipboard, Ctrl+V") << "clipboard";
    QTest::newRow("primary selection, middle button") << "primary";
  }
  void cellsOfAnotherProgram() {
    QFETCH(QString, selection);
    setPlatform(nullptr);
    TForm1& form = startActive();
    QProcess owner;
    owner.start(QStringLiteral("xclip"), {"-quiet", "-selection", selection, "-i"});
    QVERIFY(owner.waitForStarted(5000));
    owner.write("500\n25");
    owner.closeWriteChannel();
    const QClipboard::Mode mode =
        selection == QLatin1String("primary") ? QClipboard::Selection : QClipboard::Clipboard;
    QTRY_COMPARE(QGuiApplication::clipboard()->text(mode), QStringLiteral("500\n25"));
    form.Edit1->setText(QString());
    form.Edit1->setFocus(Qt::MouseFocusReason);
    if (mode == QClipboard::Clipboard) {
      QVERIFY(server->pressAndWait(Qt::Key_V, Qt::ControlModifier));
    } else {
      QTest::mouseClick(form.Edit1, Qt::MiddleButton);
    }
    owner.kill();
    owner.waitForFinished();
    QCOMPARE(form.Edit1->text(), QStringLiteral("500"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit3->text(), QStringLiteral("-31.00"));
    form.close();
    QCOMPARE(WindowFixture::readSettings().split('\n').value(2), QByteArray("500\r"));
  }

  void helpBoxFitsTheScreen_data() {
    QTest::addColumn<double>("fontScale");
    QTest::newRow("the desktop's font") << 1.0;
    QTest::newRow("a font half as large again") << 1.5;
    QTest::newRow("a font twice as large") << 2.0;
    QTest::newRow("a font three times as large") << 3.0;
  }
  void helpBoxFitsTheScreen() {
    QFETCH(double, fontScale);
    const QFont original = QApplication::font();
    QFont font = original;
    font.setPointSizeF(original.pointSizeF() * fontScale);
    QApplication::setFont(font);
    setPlatform(nullptr);
    startActive();
    struct Seen {
      QRect frame, available, box, ok;
      QString text;
      QSize label, viewport;
      int scrollRange = 0;
      bool scrollBarShown = false;
      bool fitsUnscrolled = false;  // the text, as wide as the box allows, in the height shown
    } seen;
    const bool opened = inspectOpenBox(
        *server, [&] { QVERIFY(server->press(Qt::Key_F1)); },
        [&](QDialog& box) {
          auto* plain = qobject_cast<PlainBox*>(&box);
          if (plain == nullptr) return;
          QAbstractButton* ok = plain->findChild<QDialogButtonBox*>()->buttons().value(0);
          const QWidget* viewport = plain->scrollArea()->viewport();
          const QScrollBar* bar = plain->scrollArea()->verticalScrollBar();
          const int widthWithoutBar = viewport->width() + (bar->isVisible() ? bar->width() : 0);
          // Where the server and the window manager have the box, in the server's pixels.
          seen = {server->frameOnScreen(plain->winId()),
                  server->workArea(),
                  plain->rect(),
                  ok == nullptr ? QRect() : QRect(ok->mapTo(plain, QPoint()), ok->size()),
                  plain->text(),
                  plain->label()->size(),
                  viewport->size(),
                  bar->maximum(),
                  bar->isVisible(),
                  plain->label()->heightForWidth(widthWithoutBar) <= viewport->height()};
        });
    QApplication::setFont(original);
    QVERIFY(opened);
    qInfo(
        "scale %s, font x%.1f: box %dx%d at %d,%d with its frame, screen area %dx%d at %d,%d, "
        "text %dx%d in %dx%d, scrolls %d",
        qPrintable(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"))), fontScale,
        seen.frame.width(), seen.frame.height(), seen.frame.x(), seen.frame.y(),
        seen.available.width(), seen.available.height(), seen.available.x(), seen.available.y(),
        seen.label.width(), seen.label.height(), seen.viewport.width(), seen.viewport.height(),
        seen.scrollRange);
    QCOMPARE(seen.text, QString::fromLatin1(helpText().c_str()).replace(u'\r', u'\n'));
    QVERIFY2(seen.available.contains(seen.frame), "the box runs off the screen's available area");
    QVERIFY(seen.box.contains(seen.ok));
    QVERIFY(seen.label.width() <= seen.viewport.width());
    QVERIFY(seen.label.height() <= seen.viewport.height() + seen.scrollRange);
    QCOMPARE(seen.scrollBarShown, seen.label.height() > seen.viewport.height());
    QVERIFY2(!seen.scrollBarShown || !seen.fitsUnscrolled, "the box scrolls a text that fits it");
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestOnX)

#include "test_on_x.moc"
