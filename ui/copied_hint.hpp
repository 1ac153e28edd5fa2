#pragma once

class QWidget;

namespace payroll {

// Shows the short-lived hint "Copied" at `box` after a click has copied its text: about a
// second, or until the pointer leaves the box. It makes no sound and never takes the focus.
void showCopiedHint(QWidget* box);

}  // namespace payroll
