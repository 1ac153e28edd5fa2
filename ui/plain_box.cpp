#include "ui/plain_box.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>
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
  // No scroll bar until the box has its size (showEvent): a scroll area that shows its bar
  // while it is still small keeps it once the text, narrowed by the bar, wraps to more lines
  // than the full width gives, even where the text at the full width fits.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setBackgroundRole(QPalette::Window);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  // Escape closes a dialog as its OK button does: there is nothing to cancel.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* column = new QVBoxLayout(this);
  column->addWidget(scroll_);
  column->addWidget(buttons);
  fitScreen();
}

QString PlainBox::text() const {
  return label_->text();
}

// The frame the window manager will put around the box, known only once the box is on the
// screen: taken to be that of the owner, or of another window of the program, with its frame
// on the screen. A window the window manager shows full-screen has none, so Qt's own guess
// for dialogs stands when no window tells: a title of 40 pixels of the screen, borders of
// 10 (window managers draw their frames in the screen's pixels, whatever Qt's scale).
QMargins PlainBox::frameMargins() const {
  QList<const QWidget*> windows;
  if (parentWidget() != nullptr) windows << parentWidget()->window();
  for (const QWidget* window : QApplication::topLevelWidgets()) windows << window;
  for (const QWidget* window : windows) {
    if (window == this || !window->isVisible() ||
        (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))) {
      continue;
    }
    const QRect frame = window->frameGeometry(), client = window->geometry();
    if (frame == client) continue;
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
  }
  const double pixels = screen()->devicePixelRatio();
  const int border = qCeil(10 / pixels), title = qCeil(40 / pixels);
  return {border, title, border, border};
}

// The box's size, worked out before it is shown: as wide as its widest line where the screen
// has room, else wrapped; as tall as its text where the screen has room, else scrolling.
void PlainBox::fitScreen() {
  const QWidget* owner = parentWidget();
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  const QMargins frame = frameMargins();
  const QSize room = screen->availableGeometry().size() -
                     QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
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

// Over the middle of the owner, moved as little as needed to have the whole frame inside the
// screen's available area. Placed by its frame: a window not yet on the screen that is moved
// has its client area put at the point, and the window manager's frame around it would run
// off the screen by its own height.
void PlainBox::placeOnScreen() {
  const QWidget* owner = parentWidget();
  const QRect available = screen()->availableGeometry();
  const QMargins margins = frameMargins();
  const QSize outer = size().grownBy(margins);
  const QPoint middle = owner != nullptr ? owner->frameGeometry().center() : available.center();
  QPoint corner = middle - QPoint(outer.width() / 2, outer.height() / 2);
  corner.setX(std::clamp(corner.x(), available.left(),
                         std::max(available.left(), available.right() + 1 - outer.width())));
  corner.setY(std::clamp(corner.y(), available.top(),
                         std::max(available.top(), available.bottom() + 1 - outer.height())));
  move(corner);
  if (QWindow* native = windowHandle()) native->setFramePosition(corner);
}

void PlainBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // The layout has given the scroll area its size: the bar appears only where the text,
  // at the full width, is taller than the room.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Before the box is mapped: it appears where it belongs, without a visible move.
  placeOnScreen();
}

// The window manager may put the box elsewhere all the same (jwm lowers a box placed at the
// top of the screen by its title bar): once the box is on the screen with its frame, the
// box is moved, and made smaller where the frame was larger than guessed, to lie inside the
// screen's available area after all.
void PlainBox::keepOnScreen() {
  const QRect available = screen()->availableGeometry();
  const QRect frame = frameGeometry(), client = geometry();
  if (!isVisible() || frame == client || available.contains(frame)) return;
  const QSize margins = frame.size() - client.size();
  resize(client.size().boundedTo(available.size() - margins));
  const QSize outer = size() + margins;
  const QPoint corner(
      std::clamp(frame.x(), available.left(),
                 std::max(available.left(), available.right() + 1 - outer.width())),
      std::clamp(frame.y(), available.top(),
                 std::max(available.top(), available.bottom() + 1 - outer.height())));
  if (QWindow* native = windowHandle()) native->setFramePosition(corner);
}

void PlainBox::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // After the event: the window manager's frame comes with the move that reports it.
  QMetaObject::invokeMethod(this, &PlainBox::keepOnScreen, Qt::QueuedConnection);
}

}  // namespace payroll
