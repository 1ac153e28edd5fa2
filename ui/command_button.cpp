#include "ui/command_button.hpp"

#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>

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
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  if (contents.height() >= fontMetrics().height()) {
    QPushButton::paintEvent(event);
  } else {
    // The style cuts the caption at its contents, which in a button of 18 pixels leave too
    // little room for a line (Windows' style cuts the descenders of "Copy" and "Help" at
    // every scale): the caption gets the whole face inside the button's outline, on the
    // same centre.
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    QStyleOptionButton label = option;
    const int room = std::min(contents.top(), height() - 1 - contents.bottom()) - OutlineWidth;
    label.rect = contents.adjusted(0, -room, 0, room);
    // Drawn here, not by the style, which may lay the caption out in its own contents again.
    style()->drawItemText(&painter, label.rect, Qt::AlignCenter | Qt::TextDontClip, palette(),
                          isEnabled(), text(), QPalette::ButtonText);
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(option);
      focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
      painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
  }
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
