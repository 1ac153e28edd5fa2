/*
 * Paints a caret itself after the line edit's own painting, and only while the box has the focus.
 */
#include "ui/read_only_box.hpp"

#include <QPainter>

namespace payroll {

ReadOnlyBox::ReadOnlyBox(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  setReadOnly(true);
}

void ReadOnlyBox::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!hasFocus()) return;
  const QRect caret = cursorRect();
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  // A vertical line through the middle of Qt's cursor rectangle.
  const int x = caret.center().x();
  painter.drawLine(x, caret.top(), x, caret.bottom());
}

}  // namespace payroll
