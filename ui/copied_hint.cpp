#include "ui/copied_hint.hpp"

#include <QToolTip>
#include <QWidget>

namespace payroll {

void showCopiedHint(QWidget* control) {
  constexpr int displayMilliseconds = 1000;
  QToolTip::showText(control->mapToGlobal(control->rect().center()), QStringLiteral("Copied"),
                     control, control->rect(), displayMilliseconds);
}

}  // namespace payroll
