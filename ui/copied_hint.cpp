#include "ui/copied_hint.hpp"

#include <QToolTip>
#include <QWidget>

namespace payroll {

void showCopiedHint(QWidget* box) {
  constexpr int displayMilliseconds = 1000;
  QToolTip::showText(box->mapToGlobal(box->rect().center()), QStringLiteral("Copied"), box,
                     box->rect(), displayMilliseconds);
}

}  // namespace payroll
