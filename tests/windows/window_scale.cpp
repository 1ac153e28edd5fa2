// The window on Windows at the scale the system gives (under Wine: LogPixels in the
// prefix), on Qt's windows platform with the fonts the machine has: every control drawn
// with the built-in face, bold; every caption inside its control, measured with the
// font's own metrics at the window's scale; no two controls overlapping. Run as
//
//   window_scale.exe DPI [PICTURE.png]
//
// DPI is the dots per inch the system is set to (96, 120, 144, 192): the window must be
// scaled by DPI / 96. PICTURE, when given, receives the window as drawn.
#include <windows.h>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/PayrollU.hpp"
#include "ui/command_button.hpp"

using namespace payroll;

namespace {

int requestedDpi = 96;
QString picture;

// Where a caption is drawn inside `control`, as its style lays it out, and its text.
std::pair<QString, QRect> captionRoom(QWidget* control) {
  QStyle* style = control->style();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool choice = qobject_cast<QRadioButton*>(button) != nullptr;
    QRect room = style->subElementRect(
        choice ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
    // A choice ends where the group's frame begins: its caption may run to its last pixel.
    if (choice) room = room.intersected(button->rect());
    return {button->text(), room};
  }
  auto* group = qobject_cast<QGroupBox*>(control);
  QStyleOptionGroupBox option;
  option.initFrom(group);
  option.text = group->title();
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  const QRect label =
      style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
  return {group->title(),
          QRect(label.left(), label.top(), group->width() - label.left(), label.height())};
}

// The ink of `text` in device pixels of `control`, as the style sets it: left in `room`,
// on a line centred in it.
QRectF inkOf(QWidget* control, const QFontMetricsF& metrics, const QString& text, const QRect& room,
             qreal scale) {
  Q_UNUSED(control);
  const qreal line = (room.top() + room.height() / 2.0) * scale - metrics.height() / 2;
  return metrics.tightBoundingRect(text).translated(room.left() * scale, line + metrics.ascent());
}

}  // namespace

class TestWindowScale : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  std::unique_ptr<TForm1> form_;

 private slots:
  void initTestCase() {
    // A first start: no settings file, so no box, in a folder of its own.
    QVERIFY(folder_.isValid());
    QDir::setCurrent(folder_.path());
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    qInfo("%d dpi: device pixel ratio %.2f, client area %d x %d device pixels", requestedDpi,
          form_->devicePixelRatioF(), qRound(form_->width() * form_->devicePixelRatioF()),
          qRound(form_->height() * form_->devicePixelRatioF()));
    // Where the frame stands: Qt's frame position (what the settings save) beside the
    // window's rectangle as Windows gives it.
    RECT frame{};
    GetWindowRect(reinterpret_cast<HWND>(form_->winId()), &frame);
    qInfo("frame at %d, %d in Qt, window rectangle at %ld, %ld", form_->x(), form_->y(), frame.left,
          frame.top);
    if (!picture.isEmpty()) QVERIFY(form_->grab().save(picture));
  }

  void theWindowIsScaled() {
    QCOMPARE(form_->size(), QSize(332, 245));
    QVERIFY2(qAbs(form_->devicePixelRatioF() - requestedDpi / 96.0) < 0.01,
             qPrintable(QString::number(form_->devicePixelRatioF())));
  }

  void everyControlUsesTheBuiltInFaceBold() {
    for (QWidget* control : form_->findChildren<QWidget*>()) {
      const QFontInfo used(control->font());
      QCOMPARE(used.family(), QStringLiteral("Liberation Sans"));
      QVERIFY2(used.bold(), qPrintable(control->objectName()));
      QVERIFY2(QFontDatabase::isSmoothlyScalable(used.family()), qPrintable(used.family()));
    }
  }

  void captionsFitTheirControls_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6",
                             "Button7", "Weekly", "BiWeekly", "SemiMonthly", "Monthly", "Single",
                             "Married", "RadioGroup1", "RadioGroup2"}) {
      QTest::newRow(name) << name;
    }
  }
  void captionsFitTheirControls() {
    QFETCH(QString, name);
    auto* control = form_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    const auto [text, room] = captionRoom(control);
    // At the window's scale: the font as the screen draws it, in device pixels (at 144 dpi
    // a 15-pixel font is drawn 22.5 pixels high).
    const qreal scale = control->devicePixelRatioF();
    QFont device = control->font();
    device.setPointSizeF(device.pixelSize() * scale * 72.0 / control->logicalDpiY());
    const QFontMetricsF metrics(device);
    const qreal width = metrics.horizontalAdvance(text), spare = room.width() * scale - width;
    QVERIFY2(spare >= 0,
             qPrintable(QStringLiteral("\"%1\" overruns by %2 px").arg(text).arg(-spare)));
    // Its ink as the style sets it, centred on the line in the middle of the room, must
    // stay inside the control's frame (a button's text may reach into the padding around
    // its contents, not onto or past its frame); a choice's may reach into the rows of its
    // neighbours (a descender of "Single" below its row), not into their ink or past the
    // group's frame.
    const QRectF ink = inkOf(control, metrics, text, room, scale);
    QRectF bounds(0, 0, control->width() * scale, control->height() * scale);
    if (qobject_cast<QPushButton*>(control) != nullptr) {
      // Not a pixel of the caption may be cut (the style cuts it at its contents; the
      // window's buttons give it all of their face).
      const qreal outline = CommandButton::OutlineWidth * scale;
      bounds.adjust(0, outline, 0, -outline);
    } else if (auto* choice = qobject_cast<QRadioButton*>(control)) {
      QWidget* group = choice->parentWidget();
      bounds = QRectF(QPointF(-choice->x(), -choice->y()) * scale, QSizeF(group->size()) * scale)
                   .adjusted(0, 0, 0, -1 * scale);
      for (auto* other : group->findChildren<QRadioButton*>()) {
        if (other == choice) continue;
        const auto [otherText, otherRoom] = captionRoom(other);
        const QRectF otherInk = inkOf(other, metrics, otherText, otherRoom, scale)
                                    .translated(QPointF(other->pos() - choice->pos()) * scale);
        QVERIFY2(!otherInk.intersects(ink), qPrintable(text + " / " + otherText));
      }
    }
    QVERIFY2(
        ink.top() >= bounds.top() && ink.bottom() <= bounds.bottom(),
        qPrintable(QStringLiteral("\"%1\" has its ink from %2 to %3 px, its room from %4 to %5")
                       .arg(text)
                       .arg(ink.top())
                       .arg(ink.bottom())
                       .arg(bounds.top())
                       .arg(bounds.bottom())));
  }

  // Labels end before their boxes, and no two controls share a pixel.
  void nothingOverlaps() {
    const QList<QWidget*> controls = form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QStringList overlaps;
    for (QWidget* control : controls) {
      QRect area = control->geometry();
      if (auto* label = qobject_cast<QLabel*>(control)) {
        area = QRect(label->pos(), QFontMetrics(label->font()).size(0, label->text()));
      }
      for (QWidget* other : controls) {
        if (other != control && area.intersects(other->geometry())) {
          overlaps << control->objectName() + "/" + other->objectName();
        }
      }
    }
    QCOMPARE(overlaps, QStringList());
  }

  void cleanupTestCase() { form_.reset(); }
};

int main(int argc, char* argv[]) {
  // The first arguments are this program's own; QtTest reads any after them.
  if (argc > 1) requestedDpi = std::atoi(argv[1]);
  if (argc > 2) picture = QString::fromLocal8Bit(argv[2]);
  QApplication application(argc, argv);
  TestWindowScale test;
  QStringList testArguments{QString::fromLocal8Bit(argv[0])};
  for (int i = 3; i < argc; ++i) testArguments << QString::fromLocal8Bit(argv[i]);
  return QTest::qExec(&test, testArguments);
}

#include "window_scale.moc"
