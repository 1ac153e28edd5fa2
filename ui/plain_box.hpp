#pragma once

#include <QDialog>

class QLabel;
class QScrollArea;

namespace payroll {

// The modal box of the plain kind: `title` as caption, no icon, the text, one OK button
// that is both default and escape. It fits the available area of its screen (without the
// task bars) at any scale and font size: lines too wide are word-wrapped, and a text too
// tall for the screen scrolls, unchanged.
class PlainBox : public QDialog {
  Q_OBJECT

 public:
  PlainBox(QWidget* owner, const QString& title, const QString& text);

  QString text() const;
  QScrollArea* scrollArea() const { return scroll_; }
  QLabel* label() const { return label_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void fitScreen();
  void placeOnScreen();
  void keepOnScreen();
  QMargins frameMargins() const;

  QLabel* label_;
  QScrollArea* scroll_;
};

}  // namespace payroll
