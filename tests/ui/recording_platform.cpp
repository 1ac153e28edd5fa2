/*
 * Records each request the window makes as one line in log, in call order, in the formats the
 * header lists. Every box then runs onBox if it is set, and questionBox returns answer.
 * setClipboardText throws ClipboardError when clipboardFails is set, leaving clipboard and log
 * unchanged.
 */
#include "recording_platform.hpp"

namespace payroll {

void RecordingPlatform::warningBox(QWidget*, const QString& text) {
  log << QStringLiteral("warning ") + text;
  if (onBox) onBox();
}

void RecordingPlatform::errorBox(QWidget*, const QString& title, const QString& text) {
  log << QStringLiteral("error ") + title + QLatin1Char('|') + text;
  if (onBox) onBox();
}

void RecordingPlatform::plainBox(QWidget*, const QString& title, const QString& text) {
  log << QStringLiteral("plain ") + title + QLatin1Char('|') + text;
  if (onBox) onBox();
}

bool RecordingPlatform::questionBox(QWidget*, const QString& title, const QString& text) {
  log << QStringLiteral("question ") + title + QLatin1Char('|') + text;
  if (onBox) onBox();
  return answer;
}

void RecordingPlatform::setClipboardText(const QString& text) {
  if (clipboardFails) throw ClipboardError();
  clipboard = text;
  log << QStringLiteral("clipboard ") + text;
}

}  // namespace payroll
