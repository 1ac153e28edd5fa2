#pragma once

namespace payroll {

class TForm1;

// The keys and focus behaviour users of desktop programs expect of the window:
// - an edit box entered from the keyboard (Tab, Backtab, a shortcut), or the first one to
//   take the focus when the window is first shown, selects its whole text, so that typing
//   replaces it; a click places the caret where it lands;
// - Return or keypad Enter in an input box (gross, other/misc, dependents) or on a period
//   or status choice runs Calculate exactly as a click on the Calculate button does;
// - Return or keypad Enter on a focused button presses that button.
// Installs an event filter on the controls; the window owns it.
void installEntryKeys(TForm1& form);

}  // namespace payroll
