#pragma once

namespace payroll {

class TForm1;

// Names and describes the controls for assistive technology (screen readers): each edit
// box is labelled by its caption (the label beside it is its buddy, so the relation is
// exposed as well), every hint becomes the accessible description of its control, and
// the period and status choices carry the hint of their group. Buttons, choices, groups
// and labels are named by their own captions; the result boxes are read-only texts.
void describeControls(TForm1& form);

}  // namespace payroll
