#include "ui/radio_group.hpp"

#include <QPainter>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <algorithm>

namespace payroll {

namespace {

// A choice whose focus shows as a solid frame in the caption's colour around the caption:
// the style's own focus frame is drawn in a tint that nearly vanishes on the groups' aqua.
class Choice final : public QRadioButton {
 public:
  Choice(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QRadioButton::paintEvent(event);
    if (!hasFocus()) return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect caption = style()->subElementRect(QStyle::SE_RadioButtonFocusRect, &option, this);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(caption.intersected(rect()).adjusted(0, 0, -1, -1));
  }
};

}  // namespace

RadioGroup::RadioGroup(const QString& caption, const QStringList& choices, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(this) {
  for (int i = 0; i < choices.size(); ++i) {
    auto* button = new Choice(choices[i], this);
    button->setObjectName(choices[i]);
    buttons_.addButton(button, i);
  }
  connect(&buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) updateTabStop();
  });
  updateTabStop();
}

void RadioGroup::updateTabStop() {
  // Tab enters the group at its selected choice (at the first when none is) and leaves it
  // from there; the arrows move between the choices. Qt moves the tab stop only to a choice
  // that takes the focus, not to one selected by the settings load.
  const QList<QAbstractButton*> rows = choices();
  QAbstractButton* stop = buttons_.checkedButton();
  if (stop == nullptr && !rows.isEmpty()) stop = rows.first();
  for (QAbstractButton* row : rows) {
    row->setFocusPolicy(row == stop ? Qt::StrongFocus : Qt::ClickFocus);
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
    updateTabStop();
  } else {
    buttons_.button(index)->setChecked(true);
  }
}

}  // namespace payroll
