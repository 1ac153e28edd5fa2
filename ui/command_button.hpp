#pragma once

#include <QKeySequence>
#include <QList>
#include <QPushButton>

namespace payroll {

// A push button of the window with a focus frame that stands out (two pixels in its own
// text colour around its edge, where the style draws a faint line), and keyboard
// shortcuts that press it from anywhere in its window. Its caption stays as it is given:
// no letter is underlined. Screen readers hear the shortcuts as the key bindings of its
// press action (ui/accessibility.hpp).
class CommandButton : public QPushButton {
  Q_OBJECT

 public:
  CommandButton(const QString& caption, QWidget* parent);

  // `key` presses the button, as a click does, while its window is active and the button
  // is visible and enabled; a held key presses it once.
  void addShortcut(const QKeySequence& key);
  // The keys added, in order.
  QList<QKeySequence> shortcuts() const;

  // The width of the focus frame, in pixels.
  static constexpr int FocusFrameWidth = 2;
  // The width of the outline the styles draw around a button, in pixels: a caption too
  // high for the style's contents may reach it.
  static constexpr int OutlineWidth = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace payroll
