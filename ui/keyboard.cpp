#include "ui/keyboard.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

namespace payroll {

namespace {

bool isEnterKey(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A key held with Alt, Ctrl or Meta that carries a text. The X platform gives Alt+O and
// Meta+O the text "o", and QLineEdit inserts any printable text that comes without Ctrl.
bool isCommandKeyWithText(const QKeyEvent& key) {
  constexpr Qt::KeyboardModifiers commandModifiers =
      Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
  return (key.modifiers() & commandModifiers) && !key.text().isEmpty();
}

class EntryKeys final : public QObject {
 public:
  EntryKeys(QWidget& owner, EntryControls controls)
      : QObject(&owner), controls_(std::move(controls)) {
    for (QLineEdit* box : controls_.inputs + controls_.results) box->installEventFilter(this);
    for (QPushButton* button : controls_.buttons) button->installEventFilter(this);
    for (QAbstractButton* choice : controls_.choices) choice->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      if (auto* box = qobject_cast<QLineEdit*>(watched)) {
        selectOnEntry(*box, static_cast<QFocusEvent*>(event)->reason());
      }
    } else if (event->type() == QEvent::KeyPress) {
      const auto& key = *static_cast<QKeyEvent*>(event);
      if (qobject_cast<QLineEdit*>(watched) != nullptr && isCommandKeyWithText(key)) {
        return deliverWithoutText(watched, key);
      }
      // A held key repeats: it would stack warning boxes, or close each one as it opens.
      if (isEnterKey(key) && !key.isAutoRepeat()) return press(watched);
    }
    return false;
  }

 private:
  // The box gets the key with no text, so that what it means to the box (paste, copy,
  // cut, select all, undo, the line editing keys) still happens, and nothing is typed.
  static bool deliverWithoutText(QObject* box, const QKeyEvent& key) {
    QKeyEvent bare(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                   key.nativeVirtualKey(), key.nativeModifiers(), QString(), key.isAutoRepeat(),
                   static_cast<quint16>(key.count()));
    QCoreApplication::sendEvent(box, &bare);
    return true;
  }

  void selectOnEntry(QLineEdit& box, Qt::FocusReason reason) {
    const bool fromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                              reason == Qt::ShortcutFocusReason;
    // The focus comes back with the window each time it is activated again; only the first
    // time is an entry. Later returns keep whatever the user had selected.
    const bool firstShown = reason == Qt::ActiveWindowFocusReason && !entered_;
    entered_ = true;
    if (fromKeyboard || firstShown) box.selectAll();
  }

  // Runs the command of the Enter key on `watched`; false when Enter means nothing there.
  bool press(QObject* watched) {
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
      button->click();
      return true;
    }
    const bool input = controls_.inputs.contains(watched);
    const bool choice = controls_.choices.contains(watched);
    if (input || choice) {
      // Through the button, so that the command runs in the same guard as a click on it.
      controls_.calculate->click();
      return true;
    }
    return false;
  }

  EntryControls controls_;
  bool entered_ = false;
};

}  // namespace

void installEntryKeys(QWidget& owner, const EntryControls& controls) {
  new EntryKeys(owner, controls);
}

}  // namespace payroll
