#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>
#include <cstdint>

namespace payroll {

// A framed group of radio buttons addressed by index, where -1 means nothing selected.
class RadioGroup : public QGroupBox {
 public:
  RadioGroup(const QString& caption, const QStringList& choices, QWidget* parent);

  // The selected choice, or -1 when none is.
  std::int32_t itemIndex() const;
  // Selects `index`; a value below -1 counts as -1 and one at or above the number of
  // choices as the last choice.
  void setItemIndex(std::int32_t index);
  // The choices, in index order.
  QList<QAbstractButton*> choices() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Makes the selected choice the group's one tab stop.
  void updateTabStop();

  QButtonGroup buttons_;
};

}  // namespace payroll
