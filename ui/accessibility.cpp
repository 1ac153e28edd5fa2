#include "ui/accessibility.hpp"

#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "ui/command_button.hpp"

namespace payroll {

namespace {

// A command button as Qt presents a push button, with every one of its shortcuts as a key
// binding of its press action: Qt's own presentation names one shortcut at most.
class CommandButtonInterface final : public QAccessibleWidget {
 public:
  explicit CommandButtonInterface(CommandButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return button()->text();
    }
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = button()->isDown();
    state.defaultButton = button()->isDefault();
    return state;
  }
  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) names << pressAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) {
      QAccessibleWidget::doAction(name);
    } else if (widget()->isEnabled()) {
      button()->animateClick();
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    QStringList keys;
    if (name != pressAction()) return keys;
    for (const QKeySequence& key : button()->shortcuts()) keys << key.toString();
    return keys;
  }

 private:
  CommandButton* button() const { return static_cast<CommandButton*>(widget()); }
};

// Consulted for each class of an object from the most derived one up, before Qt's own
// presentations. Known from the object's creation, so no early query can cache another.
QAccessibleInterface* windowInterfaces(const QString& className, QObject* object) {
  // Qt gives a plain top-level QWidget, such as the calculator window, the role of a client
  // area ("filler" to a screen reader); a window of its own is an application's frame.
  if (className == QLatin1String("QWidget") && object->isWidgetType() &&
      static_cast<QWidget*>(object)->isWindow()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  if (className == QLatin1String(CommandButton::staticMetaObject.className())) {
    return new CommandButtonInterface(static_cast<CommandButton*>(object));
  }
  return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
  // Qt keeps a factory once, however often it is given.
  QAccessible::installFactory(windowInterfaces);
}

void describeControls(QWidget& window, const QList<std::pair<QLabel*, QLineEdit*>>& labelled,
                      const QList<QGroupBox*>& groups) {
  for (const auto& [label, box] : labelled) {
    label->setBuddy(box);
    box->setAccessibleName(label->text());
  }
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (!control->toolTip().isEmpty()) control->setAccessibleDescription(control->toolTip());
  }
  for (QGroupBox* group : groups) {
    for (QRadioButton* choice : group->findChildren<QRadioButton*>()) {
      choice->setAccessibleDescription(group->toolTip());
    }
  }
}

}  // namespace payroll
