#include <QGuiApplication>
#include <QSessionManager>
#include <memory>

#include "ui/PayrollU.hpp"
#include "ui/desktop.hpp"

namespace payroll {

void saveAtSessionEnd(TForm1& form) {
  // Qt 6 no longer closes the windows when the session ends. The session manager asks to
  // commit the data, to save the state, or both in one request (one session key): each
  // request saves once, as closing would.
  auto lastKey = std::make_shared<QString>();
  auto save = [&form, lastKey](QSessionManager& manager) {
    if (!manager.sessionKey().isEmpty() && manager.sessionKey() == *lastKey) return;
    *lastKey = manager.sessionKey();
    form.guarded(&TForm1::FormClose);
  };
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &form, save);
  QObject::connect(qApp, &QGuiApplication::saveStateRequest, &form, save);
}

}  // namespace payroll
