// The settings file holds the window's texts in Windows-1252: a euro sign typed is saved as
// the byte 0x80 and comes back, every byte of a file reads and is saved back unchanged, and
// a box takes no character that the file could not hold.
#include <QApplication>
#include <QClipboard>
#include <QtTest>

#include "window_fixture.hpp"

using namespace payroll;

namespace {

// The start values' file with `gross` as its third line.
QByteArray settingsWithGross(const QByteArray& gross) {
  return "20\r\n20\r\n" + gross + "\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n";
}

// Types `text` at the caret, one key a character as a keyboard layout that has the
// character sends it (QTest's key clicks take Latin-1 characters only).
void typeText(QLineEdit* box, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, length));
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.mid(i, length));
    QApplication::sendEvent(box, &release);
    i += length - 1;
  }
}

// Replaces the whole text of `box` by typing `text`.
void retype(QLineEdit* box, const QString& text) {
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  typeText(box, text);
}

}  // namespace

class TestCodePage : public WindowTest {
  Q_OBJECT

 private slots:
  void typedTextIsSavedAndLoaded_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("euro sign and e acute") << QStringLiteral("5€é") << QByteArray("5\x80\xe9");
    QTest::newRow("the marks of 0x80-0x9F")
        << QStringLiteral("‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")
        << QByteArray(
               "\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95"
               "\x96\x97\x98\x99\x9a\x9b\x9c\x9e\x9f");
    QTest::newRow("Latin-1 letters")
        << QStringLiteral("ÄÖÜßäöüÿ") << QByteArray("\xc4\xd6\xdc\xdf\xe4\xf6\xfc\xff");
  }
  void typedTextIsSavedAndLoaded() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);
    TForm1& form = fixture->start();
    retype(form.Edit1, typed);
    QCOMPARE(form.Edit1->text(), typed);
    form.close();
    QCOMPARE(WindowFixture::readSettings(), settingsWithGross(saved));
    fixture->form.reset();
    TForm1& next = fixture->start();
    QCOMPARE(next.Edit1->text(), typed);
  }

  // Every byte a text item can hold (all but CR and LF) reads as a character and is saved
  // back as the same byte: files written in Latin-1 read the same, their printable
  // characters included.
  void everyByteGoesBackUnchanged() {
    QByteArray bytes;
    for (int byte = 1; byte < 256; ++byte) {
      if (byte != '\r' && byte != '\n') bytes += static_cast<char>(byte);
    }
    WindowFixture::writeSettings(settingsWithGross(bytes));
    TForm1& form = fixture->start();
    for (int byte = 0xa0; byte < 256; ++byte) {
      QCOMPARE(form.Edit1->text().at(byte - 3), QChar(byte));  // after 1-255 less CR and LF
    }
    fixture->recorder.log.clear();
    form.close();
    QCOMPARE(WindowFixture::readSettings(), settingsWithGross(bytes));
  }

  void boxRefusesWhatTheFileCannotHold_data() {
    QTest::addColumn<QString>("offered");
    QTest::newRow("l with stroke") << QStringLiteral("ł");
    QTest::newRow("a CJK ideograph") << QStringLiteral("山");
    QTest::newRow("a character beyond the BMP") << QStringLiteral("\U0001F600");
    QTest::newRow("a C1 control Windows-1252 does not define") << QStringLiteral("\u0080");
  }
  void boxRefusesWhatTheFileCannotHold() {
    QFETCH(QString, offered);
    TForm1& form = fixture->start();
    retype(form.Edit1, QStringLiteral("5€"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("5€"));
    // Typed, and pasted with other characters the file can hold: the box keeps its text.
    typeText(form.Edit1, offered);
    QCOMPARE(form.Edit1->text(), QStringLiteral("5€"));
    QGuiApplication::clipboard()->setText(QStringLiteral("7") + offered + QStringLiteral("é"));
    QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.Edit1->text(), QStringLiteral("5€"));
    form.close();
    QCOMPARE(WindowFixture::readSettings(), settingsWithGross("5\x80"));
  }
};

PAYROLL_WINDOW_TEST_MAIN(TestCodePage)

#include "test_code_page.moc"
