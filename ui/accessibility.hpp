#pragma once

#include <QList>
#include <utility>

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace payroll {

// Presents the program's plain top-level windows to assistive technology as application
// frames, and each CommandButton with all its shortcuts. Call it before the first window or
// button is made: while assistive technology listens, Qt presents a widget as soon as it is
// made (setting its caption is enough) and keeps that presentation. Once is enough.
void installAccessibleInterfaces();

// Names and describes the controls of `window` for assistive technology (screen readers):
// a plain top-level window is an application frame; each edit box of `labelled` is named by its
// label (the label becomes its buddy, so the relation is exposed as well); every hint becomes the
// accessible description of its control, and the choices of each of `groups` carry the group's
// hint. Buttons, choices, groups and labels are named by their own captions; the result boxes are
// read-only texts; the shortcuts of a CommandButton are the key bindings of its press action.
void describeControls(QWidget& window, const QList<std::pair<QLabel*, QLineEdit*>>& labelled,
                      const QList<QGroupBox*>& groups);

}  // namespace payroll
