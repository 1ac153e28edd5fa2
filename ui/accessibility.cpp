#include "ui/accessibility.hpp"

#include <QAccessibleWidget>
#include <QRadioButton>
#include <utility>

#include "ui/PayrollU.hpp"

namespace payroll {

namespace {

// Qt gives a plain top-level QWidget the role of a client area ("filler" to a screen
// reader); the calculator window is the application's frame.
QAccessibleInterface* windowInterface(const QString&, QObject* object) {
  if (auto* form = dynamic_cast<TForm1*>(object)) {
    return new QAccessibleWidget(form, QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

void describeControls(TForm1& form) {
  static const bool windowRoleInstalled = [] {
    QAccessible::installFactory(windowInterface);
    return true;
  }();
  Q_UNUSED(windowRoleInstalled);
  const std::pair<QLabel*, QLineEdit*> labelled[] = {
      {form.Label1, form.Edit1}, {form.Label6, form.Edit6}, {form.Label2, form.Edit2},
      {form.Label3, form.Edit3}, {form.Label4, form.Edit4}, {form.Label5, form.Edit5},
      {form.Label7, form.Edit7}};
  for (const auto& [label, box] : labelled) {
    label->setBuddy(box);
    box->setAccessibleName(label->text());
  }
  for (QWidget* control : form.findChildren<QWidget*>()) {
    if (!control->toolTip().isEmpty()) control->setAccessibleDescription(control->toolTip());
  }
  for (RadioGroup* group : {form.RadioGroup1, form.RadioGroup2}) {
    for (QRadioButton* choice : group->findChildren<QRadioButton*>()) {
      choice->setAccessibleDescription(group->toolTip());
    }
  }
}

}  // namespace payroll
