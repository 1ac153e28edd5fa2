// A text pasted or dropped into an input box keeps only its first line, as in any
// single-line box: a spreadsheet cell copied with its line end calculates and saves as the
// value alone, and no later item of the settings file moves.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QtTest>
#include <functional>

#include "window_fixture.hpp"

using namespace payroll;

namespace {

QStringList results(const TForm1& form) {
  return {form.Edit2->text(), form.Edit3->text(), form.Edit4->text(), form.Edit5->text()};
}

// The ways a text reaches a box, each putting `text` in at the caret or over the selection.
using Insertion = std::function<void(QLineEdit& box, const QString& text)>;

void pasteWithKeys(QLineEdit& box, const QString& text, Qt::Key key, Qt::KeyboardModifiers held) {
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(&box, key, held);
}

void pasteFromTheContextMenu(QLineEdit& box, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), box.mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(&box, &event);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QVERIFY(menu != nullptr);
  QAction* paste = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text().startsWith(QLatin1String("&Paste"))) paste = action;
  }
  QVERIFY(paste != nullptr);
  paste->trigger();
  menu->close();
}

// Straight to the box: outside a drag that QDrag runs, the application hands a drop to the
// drag's current target, which there is none of.
void drop(QLineEdit& box, const QString& text) {
  QMimeData data;
  data.setText(text);
  QDropEvent event(QPointF(box.inputMethodQuery(Qt::ImCursorRectangle).toRect().center()),
                   Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject&>(box).event(&event);
}

}  // namespace

Q_DECLARE_METATYPE(Insertion)

class TestPaste : public WindowTest {
  Q_OBJECT

 private slots:
  // Each way in, each box: "12" with the caret after "1" takes "3" of "3\n4", and keeps "2".
  void insertedTextStopsAtItsFirstLineBreak_data() {
    QTest::addColumn<Insertion>("insert");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const std::pair<const char*, Insertion> ways[] = {
        {"Ctrl+V",
         [](QLineEdit& box, const QString& text) {
           pasteWithKeys(box, text, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Shift+Insert",
         [](QLineEdit& box, const QString& text) {
           pasteWithKeys(box, text, Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"context menu", pasteFromTheContextMenu},
        {"drop", drop},
    };
    const struct {
      const char* name;
      const char* text;
      const char* expected;
    } texts[] = {
        {"line feed", "3\n4", "132"},       {"CR LF", "3\r\n4", "132"},
        {"carriage return", "3\r4", "132"}, {"line break first", "\n34", "12"},
        {"one line", "34", "1342"},
    };
    for (const auto& [way, insert] : ways) {
      for (const char* box : {"Edit1", "Edit6", "Edit7"}) {
        for (const auto& row : texts) {
          QTest::addRow("%s, %s, %s", way, box, row.name)
              << insert << QString(box) << QString(row.text) << QString(row.expected);
        }
      }
    }
  }
  void insertedTextStopsAtItsFirstLineBreak() {
    QFETCH(Insertion, insert);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TForm1& form = fixture->start();
    auto* edit = form.findChild<QLineEdit*>(box);
    QVERIFY(edit != nullptr);
    edit->setText(QStringLiteral("12"));
    edit->setFocus(Qt::MouseFocusReason);
    edit->setCursorPosition(1);
    insert(*edit, text);
    QCOMPARE(edit->text(), expected);
  }

  // A text set from code, which no paste or drop cuts first, is cut at its first line break.
  void textSetFromCodeStopsAtItsFirstLineBreak() {
    TForm1& form = fixture->start();
    for (QLineEdit* box : {form.Edit1, form.Edit6, form.Edit7}) {
      box->setText(QStringLiteral("500\n25"));
      QCOMPARE(box->text(), QStringLiteral("500"));
      box->setText(QStringLiteral("\r\n7"));
      QCOMPARE(box->text(), QString());
    }
  }

  // A spreadsheet cell pasted over the gross salary after Clear: Calculate gives what the
  // typed value gives, without a warning, and the save writes the value as the third line,
  // so that the next start loads every item where it was.
  void pastedCellCalculatesAndSavesAsTheValue_data() {
    QTest::addColumn<QString>("cell");
    QTest::newRow("cell ending in a line feed") << "500\n";
    QTest::newRow("two cells of a column") << "500\n25";
    QTest::newRow("cell ending in CR LF") << "500\r\n";
  }
  void pastedCellCalculatesAndSavesAsTheValue() {
    QFETCH(QString, cell);
    TForm1& form = fixture->start();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QVERIFY(fixture->type("Edit1", "500"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const QStringList typed = results(form);
    QCOMPARE(form.Edit3->text(), QStringLiteral("-31.00"));  // 6.2% of 500

    fixture->recorder.log.clear();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    form.Edit1->setFocus(Qt::TabFocusReason);
    form.Edit1->selectAll();
    QGuiApplication::clipboard()->setText(cell);
    QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.Edit1->text(), QStringLiteral("500"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(results(form), typed);
    QCOMPARE(fixture->recorder.log, QStringList());

    const CalculatorFields saved = form.fields();
    const int status = form.RadioGroup1->itemIndex();
    const int period = form.RadioGroup2->itemIndex();
    form.close();
    const QList<QByteArray> lines = WindowFixture::readSettings().split('\n');
    QCOMPARE(lines.size(), 9);  // eight lines and nothing after the last line feed
    QCOMPARE(lines[2], QByteArray("500\r"));
    TForm1& next = fixture->start();
    QCOMPARE(toBytes(next.Edit1->text()), saved.Edit1);
    QCOMPARE(toBytes(next.Edit6->text()), saved.Edit6);
    QCOMPARE(toBytes(next.Edit7->text()), saved.Edit7);
    QCOMPARE(next.RadioGroup1->itemIndex(), status);
    QCOMPARE(next.RadioGroup2->itemIndex(), period);
    QCOMPARE(SSRate, std::string("6.2"));
    QCOMPARE(results(next), typed);
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestPaste)

#include "test_paste.moc"
