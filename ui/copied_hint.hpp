#pragma once

class QWidget;

namespace payroll {

// Shows the short-lived hint "Copied" at `control` once what it stands for has been copied:
// about a second, or until the pointer leaves it. No sound, and the focus stays where it is.
void showCopiedHint(QWidget* control);

}  // namespace payroll
