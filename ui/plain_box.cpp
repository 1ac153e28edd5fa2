#include "ui/plain_box.hpp"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace payroll {

namespace {

// The width of the widest line of `text`, unwrapped.
int widestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

}  // namespace

PlainBox::PlainBox(QWidget* owner, const QString& title, const QString& text)
    : QDialog(owner), label_(new QLabel(text)), scroll_(new QScrollArea) {
  setWindowTitle(title);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  scroll_->setWidget(label_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setBackgroundRole(QPalette::Window);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  // Escape closes a dialog as its OK button does: there is nothing to cancel.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* column = new QVBoxLayout(this);
  column->addWidget(scroll_);
  column->addWidget(buttons);
  fitScreen(owner);
}

QString PlainBox::text() const {
  return label_->text();
}

// The box's size, worked out before it is shown: as wide as its widest line where the screen
// has room, else wrapped; as tall as its text where the screen has room, else scrolling. The
// window manager's frame is taken as the owner's, as QDialog does when it places the box.
void PlainBox::fitScreen(QWidget* owner) {
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  QSize room = screen->availableGeometry().size();
  if (owner != nullptr && owner->isVisible()) {
    room -= owner->frameGeometry().size() - owner->geometry().size();
  }
  const QMargins margins = layout()->contentsMargins();
  const int spacing = layout()->spacing();
  const int buttonsHeight = layout()->itemAt(1)->sizeHint().height();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  const int widest = widestLine(label_->fontMetrics(), label_->text()) + 2 * label_->margin();
  const int roomForText = room.width() - margins.left() - margins.right() - scrollBar;
  const int textWidth = std::max(1, std::min(widest, roomForText));
  const int textHeight = label_->heightForWidth(textWidth);
  const int roomForTextHeight =
      room.height() - margins.top() - margins.bottom() - spacing - buttonsHeight;
  const bool scrolls = textHeight > roomForTextHeight;
  const int width = margins.left() + textWidth + (scrolls ? scrollBar : 0) + margins.right();
  const int height = margins.top() + std::min(textHeight, std::max(1, roomForTextHeight)) +
                     spacing + buttonsHeight + margins.bottom();
  setMaximumSize(room);
  resize(std::min(width, room.width()), std::min(height, room.height()));
}

}  // namespace payroll
