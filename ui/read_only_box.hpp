#pragma once

#include <QLineEdit>

namespace payroll {

// A read-only edit box that still shows a caret while it has the focus, as the result
// boxes do when clicked: Qt hides the caret of a read-only QLineEdit.
class ReadOnlyBox : public QLineEdit {
 public:
  ReadOnlyBox(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace payroll
