#include "ui/copied_hint.hpp"

#include <QApplication>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace payroll {

QRect copiedHintPlace(const QRect& frame, const QRect& client, const QSize& hint,
                      const QRect& screen) {
  // Over the caption bar, towards its right end but clear of the close box (about as wide
  // as the bar is high); without a bar, just above the window, or just below it when the
  // window stands at the top of the screen.
  const int bar = client.top() - frame.top();
  const int right = client.right() - 2 * bar;
  QPoint place(std::max(client.left(), right - hint.width() + 1), 0);
  if (bar >= hint.height()) {
    place.setY(frame.top() + (bar - hint.height()) / 2);
  } else if (frame.top() - hint.height() >= screen.top()) {
    place.setY(frame.top() - hint.height());
  } else {
    place.setY(frame.bottom() + 1);
  }
  return QRect(place, hint);
}

void showCopiedHint(QWidget* control) {
  constexpr int displayMilliseconds = 1000;
  QToolTip::showText(control->mapToGlobal(control->rect().center()), QStringLiteral("Copied"),
                     control, control->rect(), displayMilliseconds);
  // Qt puts a hint below the pointer, where it would hide the controls around the one that
  // was pressed for as long as it shows: it is moved where it hides none of the window.
  QWidget* window = control->window();
  for (QWidget* hint : QApplication::topLevelWidgets()) {
    if (hint->objectName() != QLatin1String("qtooltip_label") || !hint->isVisible()) continue;
    const QRect screen =
        window->screen() != nullptr ? window->screen()->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    hint->move(copiedHintPlace(window->frameGeometry(), window->geometry(), hint->size(), screen)
                   .topLeft());
  }
}

}  // namespace payroll
