#pragma once

#include <QString>
#include <stdexcept>

class QWidget;

namespace payroll {

// Everything the window does that leaves the process or blocks: message boxes, the beep,
// the clipboard and the browser. The production implementation is Qt (qt_platform.cpp,
// which also defines platform() and setPlatform below); tests install a recording one.
class Platform {
 public:
  virtual ~Platform() = default;

  // A modal warning box: title "Warning", exclamation icon, one OK button.
  virtual void warningBox(QWidget* owner, const QString& text) = 0;
  // A modal error box: `title` as caption, the stop icon, one OK button.
  virtual void errorBox(QWidget* owner, const QString& title, const QString& text) = 0;
  // A modal plain box: `title` as caption, no icon, one OK button. A carriage return in
  // `text` starts a new line.
  virtual void plainBox(QWidget* owner, const QString& title, const QString& text) = 0;
  // A modal question box: `title` as caption, the question icon, the buttons Yes (the
  // default) and No (also Escape and the close box). True for Yes.
  virtual bool questionBox(QWidget* owner, const QString& title, const QString& text) = 0;
  // The system's default beep.
  virtual void beep() = 0;
  // Replaces the clipboard's content with `text` as plain text only. Throws
  // ClipboardError when the clipboard cannot be taken; the clipboard then stays as it was.
  virtual void setClipboardText(const QString& text) = 0;
  // Asks the desktop to open `url` in the default browser; the result is not checked.
  virtual void openUrl(const QString& url) = 0;
};

class ClipboardError : public std::runtime_error {
 public:
  ClipboardError() : std::runtime_error("Cannot open clipboard") {}
};

// The platform in use: the Qt one unless a test installed another.
Platform& platform();
// Installs `replacement` (not owned) as the platform; nullptr restores the Qt one.
void setPlatform(Platform* replacement);

}  // namespace payroll
