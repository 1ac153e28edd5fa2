#pragma once

#include <QList>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QWidget;

namespace payroll {

// The controls whose keys and focus the keyboard helper looks after.
struct EntryControls {
  QList<QLineEdit*> inputs;         // Return calculates in them
  QList<QLineEdit*> results;        // read-only boxes
  QList<QAbstractButton*> choices;  // the period and status choices: Return calculates
  QList<QPushButton*> buttons;      // Return presses the focused one
  QPushButton* calculate = nullptr;
};

// The keys and focus behaviour users of desktop programs expect of the window:
// - an edit box entered from the keyboard (Tab, Backtab, a shortcut), or the first one to
//   take the focus when the window is first shown, selects its whole text, so that typing
//   replaces it; a click places the caret where it lands;
// - a key pressed with Alt, Ctrl or Meta never types its text into an edit box: it is a
//   command or nothing (the boxes' own Ctrl+V, Ctrl+C, Ctrl+X, Ctrl+A and Ctrl+Z stay);
// - Return or keypad Enter in an input box or on a choice runs Calculate exactly as a
//   click on `calculate` does;
// - Return or keypad Enter on a focused button presses that button.
// Installs an event filter on the controls; `owner` owns it.
void installEntryKeys(QWidget& owner, const EntryControls& controls);

}  // namespace payroll
