// Captions never clip: with only the fonts of the packages the Debian package depends on
// (a fontconfig configuration that knows those font files and nothing else), the window
// lays out with its fallback font, and every caption and choice fits inside its control,
// measured with the font's own metrics.
#include <QApplication>
#include <QFontDatabase>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QtTest>
#include <cstdio>

#include "window_fixture.hpp"

using namespace payroll;

namespace {

// The font files of `packages` as dpkg lists them.
QStringList packageFontFiles(const QByteArray& packages) {
  QStringList files;
  FILE* listing = popen(("dpkg-query -L " + packages + " 2>/dev/null").constData(), "r");
  if (listing == nullptr) return files;
  char line[4096];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    const QString path = QString::fromLocal8Bit(line).trimmed();
    if (path.endsWith(QLatin1String(".ttf")) || path.endsWith(QLatin1String(".otf"))) {
      files << path;
    }
  }
  pclose(listing);
  return files;
}

// How far `text` in `font` overruns `room` (negative: the pixels to spare).
int overrun(const QFont& font, const QString& text, const QRect& room) {
  return QFontMetrics(font).horizontalAdvance(text) - room.width();
}

}  // namespace

class TestFonts : public WindowTest {
  Q_OBJECT

 public:
  // Before the application starts: a fontconfig configuration that knows only the font
  // files of the packages the program depends on, from a folder of links to them.
  static void beforeApplication() {
    files_ = packageFontFiles(PAYROLL_FONT_PACKAGES);
    for (const QString& file : files_) {
      QFile::link(file, fonts_.filePath(QFileInfo(file).fileName()));
    }
    QFile configuration(fonts_.filePath(QStringLiteral("fonts.conf")));
    if (!configuration.open(QIODevice::WriteOnly))
      qFatal("cannot write %s", qPrintable(configuration.fileName()));
    configuration.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                                       "\"fonts.dtd\">\n<fontconfig><dir>%1</dir>"
                                       "<cachedir>%1/cache</cachedir></fontconfig>\n")
                            .arg(fonts_.path())
                            .toUtf8());
    configuration.close();
    qputenv("FONTCONFIG_FILE", configuration.fileName().toLocal8Bit());
  }

 private:
  static inline QTemporaryDir fonts_;  // lives as long as the process, the application too
  static inline QStringList files_;

 private slots:
  void onlyThePackagedFontsAreKnown() {
    QVERIFY2(!files_.isEmpty(), "the font packages are not installed");
    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    for (const QString& family : families) {
      // Qt's generic names ("Monospace") stand for one of them.
      const QString resolved = QFontInfo(QFont(family)).family();
      QVERIFY2(resolved.startsWith(QLatin1String("Liberation")), qPrintable(family));
    }
  }

  void everyControlUsesThePackagedFont() {
    TForm1& form = fixture->start();
    for (QWidget* control : form.findChildren<QWidget*>()) {
      const QFontInfo used(control->font());
      QCOMPARE(used.family(), QStringLiteral("Liberation Sans"));
      QVERIFY2(used.bold(), qPrintable(control->objectName()));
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
    TForm1& form = fixture->start();
    auto* control = form.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QStyle* style = control->style();
    QString text;
    QRect room;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      text = button->text();
      const bool choice = qobject_cast<QRadioButton*>(button) != nullptr;
      room = style->subElementRect(
          choice ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
      // The choice's own box ends where the group's frame begins.
      if (choice) room = room.intersected(button->rect().adjusted(0, 0, -1, 0));
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      // The caption runs from its place at the left to the group's right edge.
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      text = group->title();
      const QRect label =
          style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      room = QRect(label.left(), label.top(), group->width() - label.left(), label.height());
    }
    const QFontMetrics metrics(control->font());
    const int over = overrun(control->font(), text, room);
    QVERIFY2(over <= 0, qPrintable(QStringLiteral("\"%1\" overruns by %2 px").arg(text).arg(over)));
    QVERIFY2(metrics.tightBoundingRect(text).height() <= room.height(),
             qPrintable(QStringLiteral("\"%1\" is too tall").arg(text)));
  }

  // Labels size themselves to their captions; a caption must end before the box it names.
  void labelsEndBeforeTheirBoxes_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("box");
    QTest::newRow("Gross Salary") << "Label1"
                                  << "Edit1";
    QTest::newRow("Other/Misc") << "Label6"
                                << "Edit6";
    QTest::newRow("Withholding") << "Label2"
                                 << "Edit2";
    QTest::newRow("SS Tax") << "Label3"
                            << "Edit3";
    QTest::newRow("Medicare") << "Label4"
                              << "Edit4";
    QTest::newRow("Net Salary") << "Label5"
                                << "Edit5";
    QTest::newRow("Dependents") << "Label7"
                                << "Edit7";
  }
  void labelsEndBeforeTheirBoxes() {
    QFETCH(QString, label);
    QFETCH(QString, box);
    TForm1& form = fixture->start();
    auto* caption = form.findChild<QLabel*>(label);
    auto* edit = form.findChild<QLineEdit*>(box);
    const int end = caption->x() + QFontMetrics(caption->font()).horizontalAdvance(caption->text());
    QVERIFY2(end < edit->x(), qPrintable(QStringLiteral("\"%1\" ends at %2, its box begins at %3")
                                             .arg(caption->text())
                                             .arg(end)
                                             .arg(edit->x())));
    // Nor does it run into any other control.
    for (QWidget* other : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == caption) continue;
      const QRect text(caption->pos(), QFontMetrics(caption->font()).size(0, caption->text()));
      QVERIFY2(!text.intersects(other->geometry()), qPrintable(other->objectName()));
    }
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestFonts)

#include "test_fonts.moc"
