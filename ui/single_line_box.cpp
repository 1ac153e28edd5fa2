#include "ui/single_line_box.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>
#include <algorithm>

#include "ui/code_page.hpp"

namespace payroll {

namespace {

qsizetype lineEnd(const QString& text) {
  const auto end =
      std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
  return end - text.cbegin();
}

// Cuts the box's text at its first line break after whatever change put one there. It sees
// the whole text, not what was inserted, so the paths that insert a text (paste, drop) cut
// the inserted text themselves and keep what stood after the caret; this catches the rest.
// A change that would put in a character the settings file's code page cannot hold is
// refused whole: the box keeps the text it had.
class FirstLineValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override {
    const qsizetype end = lineEnd(input);
    if (end < input.size()) {
      input.truncate(end);
      position = std::min(position, static_cast<int>(end));
    }
    return codePageHolds(input) ? Acceptable : Invalid;
  }
};

}  // namespace

SingleLineBox::SingleLineBox(const QString& text, QWidget* parent) : QLineEdit(parent) {
  setValidator(new FirstLineValidator(this));
  setText(text);
}

QString SingleLineBox::firstLine(const QString& text) {
  return text.left(lineEnd(text));
}

void SingleLineBox::pasteFirstLine(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  const QString line = firstLine(QGuiApplication::clipboard()->text(mode));
  // As QLineEdit::paste(): an empty text replaces a selection, and is nothing otherwise.
  if (!line.isEmpty() || hasSelectedText()) insert(line);
}

void SingleLineBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
    // Ctrl+Shift+Insert pastes the selection on X, as QLineEdit has it.
    const bool selection = QGuiApplication::clipboard()->supportsSelection() &&
                           event->key() == Qt::Key_Insert &&
                           event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    pasteFirstLine(selection ? QClipboard::Selection : QClipboard::Clipboard);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void SingleLineBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && !isReadOnly() &&
      QGuiApplication::clipboard()->supportsSelection()) {
    deselect();
    pasteFirstLine(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void SingleLineBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (menu == nullptr) return;
  // The menu's Paste, found as QLineEdit names it (its text, in the user's language, before
  // the tab and the key), pastes the first line like Ctrl+V.
  const QString pasteText = QLineEdit::tr("&Paste");
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String("edit-paste") ||
        action->text().section(u'\t', 0, 0) == pasteText) {
      action->disconnect(this);
      connect(action, &QAction::triggered, this, [this] { pasteFirstLine(); });
    }
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void SingleLineBox::dropEvent(QDropEvent* event) {
  const QString text = event->mimeData()->text();
  const QString line = firstLine(text);
  if (line.size() == text.size()) {
    QLineEdit::dropEvent(event);
    return;
  }
  QMimeData cut;
  cut.setText(line);
  QDropEvent dropped(event->position(), event->possibleActions(), &cut, event->buttons(),
                     event->modifiers(), event->type());
  dropped.setDropAction(event->dropAction());
  QLineEdit::dropEvent(&dropped);
  event->setDropAction(dropped.dropAction());
  event->setAccepted(dropped.isAccepted());
}

}  // namespace payroll
