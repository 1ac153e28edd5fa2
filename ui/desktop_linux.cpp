// The desktop on Linux: Qt's X platform before its Wayland one, the report of a start with
// no display, and the end of a session as signals beside the session manager's requests.
#include "ui/desktop.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ui/PayrollU.hpp"

namespace payroll {
namespace {

char PlatformOption[] = "-platform";
char XThenWayland[] = "xcb;wayland";

bool platformChosen(int argc, char** argv) {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    // Qt takes its options with one dash or two.
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      return true;
    }
  }
  return false;
}

// The write end is all a signal handler touches: a byte in the pipe wakes the event loop,
// which does the rest. Made once and kept for the life of the process.
int signalPipe[2] = {-1, -1};

// Set while the signals are held, from holdSessionSignals until connectToSession.
bool signalsHeld = false;

extern "C" void onSignal(int) {
  const int saved = errno;
  const char wake = 1;
  // Non-blocking: when the pipe is full, a wake-up is already waiting.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &wake, 1);
  errno = saved;
}

sigset_t sessionSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&held, number);
  return held;
}

bool makeSignalPipe() {
  return signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

QtMessageHandler previousHandler = nullptr;
std::mutex triedLock;
QStringList platformsTried;  // as Qt names them in its warnings, in order

// Qt's messages while it looks for a display, held back until it has found one: without one
// they would come before the program's own line, and say less than it.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString message;
};
bool holding = false;
std::vector<HeldMessage> heldMessages;

QString variableShown(const char* name) {
  const QString value = qEnvironmentVariable(name);
  return QLatin1String(name) + (value.isEmpty() ? QStringLiteral(" not set") : u'=' + value);
}

QString displayReport() {
  QStringList tried;
  {
    const std::lock_guard<std::mutex> guard(triedLock);
    for (const QString& platform : platformsTried) {
      if (platform.startsWith(QLatin1String("xcb"))) {
        tried << platform + QStringLiteral(" with ") + variableShown("DISPLAY");
      } else if (platform.startsWith(QLatin1String("wayland"))) {
        tried << platform + QStringLiteral(" with ") + variableShown("WAYLAND_DISPLAY");
      } else {
        tried << platform;
      }
    }
  }
  if (tried.isEmpty()) tried << variableShown("DISPLAY") << variableShown("WAYLAND_DISPLAY");
  return QStringLiteral("Payroll: cannot open a display (tried ") +
         tried.join(QStringLiteral(", ")) + u')';
}

// To the handler that was in place before (Qt's own, unless another was installed).
void forward(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previousHandler != nullptr) previousHandler(type, context, message);
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt warns once for each platform plugin it could not start, naming it, and when none
  // started ends the program with a fatal message.
  static const QRegularExpression named(QStringLiteral("platform plugin \"([^\"]+)\""));
  if (type == QtFatalMsg && message.startsWith(QLatin1String("This application failed to start")) &&
      message.contains(QLatin1String("platform plugin"))) {
    const QByteArray line = displayReport().toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
    // Nothing has been made that needs to be taken down: no window, no file.
    std::_Exit(1);
  }
  {
    const std::lock_guard<std::mutex> guard(triedLock);
    if (const QRegularExpressionMatch match = named.match(message); match.hasMatch()) {
      platformsTried << match.captured(1);
    }
    if (holding && type != QtFatalMsg) {
      heldMessages.push_back({type, QByteArray(context.file), QByteArray(context.function),
                              QByteArray(context.category), context.line, message});
      return;
    }
  }
  // Any other fatal message ends the program once its handler returns: what was held comes
  // before it.
  if (type == QtFatalMsg) displayOpened();
  forward(type, context, message);
}

}  // namespace

void reportMissingDisplay() {
  holding = true;
  previousHandler = qInstallMessageHandler(onMessage);
}

void displayOpened() {
  std::vector<HeldMessage> messages;
  {
    const std::lock_guard<std::mutex> guard(triedLock);
    holding = false;
    messages.swap(heldMessages);
  }
  for (const HeldMessage& m : messages) {
    const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                     m.function.isNull() ? nullptr : m.function.constData(),
                                     m.category.isNull() ? nullptr : m.category.constData());
    forward(m.type, context, m.message);
  }
}

ApplicationArguments::ApplicationArguments(int argc, char** argv) : values_(argv, argv + argc) {
  if (!platformChosen(argc, argv) && !qEnvironmentVariableIsEmpty("DISPLAY")) {
    values_.insert(values_.begin() + (argc > 0 ? 1 : 0), {PlatformOption, XThenWayland});
  }
  count_ = static_cast<int>(values_.size());
  values_.push_back(nullptr);
}

void holdSessionSignals() {
  const sigset_t held = sessionSignals();
  ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
  signalsHeld = true;
}

StartBoxSignals::StartBoxSignals() {
  if (!signalsHeld) return;
  const sigset_t held = sessionSignals();
  released_ = ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr) == 0;
}

StartBoxSignals::~StartBoxSignals() {
  if (!released_) return;
  const sigset_t held = sessionSignals();
  ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void connectToSession(TForm1& form) {
  saveAtSessionEnd(form);

  // A signal held since the start is delivered when this function ends, on this thread.
  const sigset_t held = sessionSignals();
  signalsHeld = false;
  // Without the pipe the signals keep their default action: they end the program unsaved,
  // as they would without this function.
  if (!makeSignalPipe()) {
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &form);
  // Once the window is closing (or closed), a further signal must not start a second save
  // or cut the running one short; a save that failed is still reported in full.
  auto closeOnce = [&form, closing = false]() mutable {
    char wakes[64];
    while (::read(signalPipe[0], wakes, sizeof wakes) > 0) {
    }
    if (closing || !form.isVisible()) return;
    closing = true;
    form.close();
  };
  QObject::connect(notifier, &QSocketNotifier::activated, &form, closeOnce);

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a save interrupted by a signal goes on
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction inherited {};
    if (::sigaction(number, nullptr, &inherited) != 0) continue;
    if (inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &action, nullptr);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace payroll
