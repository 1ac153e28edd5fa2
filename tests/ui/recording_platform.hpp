#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "ui/platform.hpp"

namespace payroll {

// A platform that records what the window asks of it, in order, and installs itself for
// its lifetime. Boxes return at once; the clipboard can be made to fail.
class RecordingPlatform final : public Platform {
 public:
  RecordingPlatform() { setPlatform(this); }
  ~RecordingPlatform() override { setPlatform(nullptr); }

  void warningBox(QWidget* owner, const QString& text) override;
  void errorBox(QWidget* owner, const QString& title, const QString& text) override;
  void plainBox(QWidget* owner, const QString& title, const QString& text) override;
  bool questionBox(QWidget* owner, const QString& title, const QString& text) override;
  void beep() override { log << QStringLiteral("beep"); }
  void setClipboardText(const QString& text) override;
  void openUrl(const QString& url) override { log << QStringLiteral("open ") + url; }

  // One entry a request: "warning <text>", "error <title>|<text>", "plain <title>|<text>",
  // "question <title>|<text>", "beep", "open <url>", "clipboard <text>".
  QStringList log;
  QString clipboard;
  bool clipboardFails = false;
  // What a question box answers: true for Yes.
  bool answer = false;
  // Runs at every box, while it would be open.
  std::function<void()> onBox;
};

}  // namespace payroll
