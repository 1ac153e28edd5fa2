#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "ui/desktop.hpp"
#include "ui/plain_box.hpp"
#include "ui/platform.hpp"

namespace payroll {
namespace {

// Runs a modal box. It stays on top so that it is never hidden behind the always-on-top
// main window, and as the main window's transient it keeps the window disabled while it
// is open.
void runBox(QDialog& box) {
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const StartBoxSignals signalsEndTheStart;
  box.exec();
}

// A message box with one OK button that is both default and escape.
void showBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  runBox(box);
}

class QtPlatform final : public Platform {
 public:
  void warningBox(QWidget* owner, const QString& text) override {
    showBox(owner, QMessageBox::Warning, QStringLiteral("Warning"), text);
  }
  void errorBox(QWidget* owner, const QString& title, const QString& text) override {
    showBox(owner, QMessageBox::Critical, title, text);
  }
  void plainBox(QWidget* owner, const QString& title, const QString& text) override {
    QString lines = text;
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A box of its own, not a message box: a message box grows with its text and runs off
    // a small or scaled screen, the help text's twenty-one lines included.
    PlainBox box(owner, title, lines);
    runBox(box);
  }
  bool questionBox(QWidget* owner, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    runBox(box);
    return box.clickedButton() == box.button(QMessageBox::Yes);
  }
  void beep() override { QApplication::beep(); }
  void setClipboardText(const QString& text) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) throw ClipboardError();
    auto* data = new QMimeData;  // owned by the clipboard from here on
    data->setText(text);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    // Qt reports no failure of its own. Whether the clipboard was taken is known without
    // asking another program: the window system says who owns it, and a platform that
    // keeps no owner (offscreen) holds our data. Reading the text back would wait on
    // whichever program owns the clipboard by then, for seconds when it does not answer.
    if (!clipboard->ownsClipboard() && clipboard->mimeData(QClipboard::Clipboard) != data) {
      throw ClipboardError();
    }
  }
  void openUrl(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }
};

QtPlatform qtPlatform;
Platform* current = &qtPlatform;

}  // namespace

Platform& platform() {
  return *current;
}

void setPlatform(Platform* replacement) {
  current = replacement ? replacement : &qtPlatform;
}

}  // namespace payroll
