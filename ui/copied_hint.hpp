#pragma once

class QRect;
class QSize;
class QWidget;

namespace payroll {

// Shows the short-lived hint "Copied" once what `control` stands for has been copied: about
// a second, or until the pointer leaves the control. It stands over the window's caption bar
// (or beside the window when it has none), where it hides none of the window's controls. No
// sound, and the focus stays where it is.
void showCopiedHint(QWidget* control);

// Where the hint of size `hint` goes for a window of the frame and client area given (in
// screen coordinates) on `screen`: outside the client area, and clear of the close box.
QRect copiedHintPlace(const QRect& frame, const QRect& client, const QSize& hint,
                      const QRect& screen);

}  // namespace payroll
