#include "ui/command_button.hpp"

#include <QPainter>
#include <QShortcut>

namespace payroll {

// The caption is set once the object is a CommandButton: setting it notifies assistive
// technology, which makes and keeps the button's presentation for the class it has then.
CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(parent) {
  setText(caption);
}

void CommandButton::addShortcut(const QKeySequence& key) {
  auto* shortcut = new QShortcut(key, this);
  // A held key repeats: Help would stack boxes, Copy copy again and again.
  shortcut->setAutoRepeat(false);
  connect(shortcut, &QShortcut::activated, this, &QAbstractButton::click);
}

QList<QKeySequence> CommandButton::shortcuts() const {
  QList<QKeySequence> keys;
  for (const QShortcut* shortcut : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
    keys << shortcut->key();
  }
  return keys;
}

void CommandButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!hasFocus()) return;
  // Over the button's own outline, so that the caption keeps all the room it has: the
  // window's buttons are as low as 18 pixels.
  QPainter painter(this);
  const QColor ink = palette().color(QPalette::ButtonText);
  const QRect edge = rect();
  const int w = FocusFrameWidth;
  painter.fillRect(QRect(edge.left(), edge.top(), edge.width(), w), ink);
  painter.fillRect(QRect(edge.left(), edge.bottom() - w + 1, edge.width(), w), ink);
  painter.fillRect(QRect(edge.left(), edge.top(), w, edge.height()), ink);
  painter.fillRect(QRect(edge.right() - w + 1, edge.top(), w, edge.height()), ink);
}

}  // namespace payroll
