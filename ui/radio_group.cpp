#include "ui/radio_group.hpp"

#include <QRadioButton>
#include <QResizeEvent>
#include <algorithm>

namespace payroll {

RadioGroup::RadioGroup(const QString& caption, const QStringList& choices, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(this) {
  for (int i = 0; i < choices.size(); ++i) {
    auto* button = new QRadioButton(choices[i], this);
    button->setObjectName(choices[i]);
    buttons_.addButton(button, i);
  }
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  // The choices share the room below the caption in equal rows, however small the group:
  // a layout would demand more height than the window gives it.
  const QList<QAbstractButton*> rows = choices();
  if (rows.isEmpty()) return;
  const int top = fontMetrics().height() + 1;
  const int row = std::max(1, (height() - top - 2) / static_cast<int>(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    rows[i]->setGeometry(3, top + i * row, width() - 4, row);
  }
}

QList<QAbstractButton*> RadioGroup::choices() const {
  return buttons_.buttons();
}

std::int32_t RadioGroup::itemIndex() const {
  return buttons_.checkedId();
}

void RadioGroup::setItemIndex(std::int32_t index) {
  const auto count = static_cast<std::int32_t>(buttons_.buttons().size());
  index = std::clamp(index, std::int32_t{-1}, count - 1);
  if (index < 0) {
    // An exclusive group never lets the last checked button go.
    buttons_.setExclusive(false);
    for (QAbstractButton* button : buttons_.buttons()) button->setChecked(false);
    buttons_.setExclusive(true);
  } else {
    buttons_.button(index)->setChecked(true);
  }
}

}  // namespace payroll
