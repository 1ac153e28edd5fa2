#include "ui/keyboard.hpp"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRadioButton>

#include "ui/PayrollU.hpp"

namespace payroll {

namespace {

bool isEnterKey(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class EntryKeys final : public QObject {
 public:
  explicit EntryKeys(TForm1& form) : QObject(&form), form_(form) {
    for (QLineEdit* box :
         {form.Edit1, form.Edit6, form.Edit7, form.Edit2, form.Edit3, form.Edit4, form.Edit5}) {
      box->installEventFilter(this);
    }
    for (QPushButton* button : {form.Button1, form.Button2, form.Button3, form.Button4,
                                form.Button5, form.Button6, form.Button7}) {
      button->installEventFilter(this);
    }
    for (RadioGroup* group : {form.RadioGroup1, form.RadioGroup2}) {
      for (QRadioButton* choice : group->findChildren<QRadioButton*>()) {
        choice->installEventFilter(this);
      }
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      if (auto* box = qobject_cast<QLineEdit*>(watched)) {
        selectOnEntry(*box, static_cast<QFocusEvent*>(event)->reason());
      }
    } else if (event->type() == QEvent::KeyPress) {
      const auto& key = *static_cast<QKeyEvent*>(event);
      // A held key repeats: it would stack warning boxes, or close each one as it opens.
      if (isEnterKey(key) && !key.isAutoRepeat()) return press(watched);
    }
    return false;
  }

 private:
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
    if (watched == form_.Edit1 || watched == form_.Edit6 || watched == form_.Edit7 ||
        qobject_cast<QRadioButton*>(watched) != nullptr) {
      // Through the button, so that the command runs in the same guard as a click on it.
      form_.Button1->click();
      return true;
    }
    return false;
  }

  TForm1& form_;
  bool entered_ = false;
};

}  // namespace

void installEntryKeys(TForm1& form) {
  new EntryKeys(form);
}

}  // namespace payroll
