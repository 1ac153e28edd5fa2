// The program's start on Linux: fontconfig loaded while Qt starts, Qt's built-in theme, the
// X or the Wayland platform, and the window's icon after its first paint.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <vector>

#include "ui/desktop.hpp"
#include "ui/program_start.hpp"

#if PAYROLL_FONTCONFIG
#include <fontconfig/fontconfig.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#endif

namespace payroll {
namespace {

// Qt's own theme, built into Qt: on a desktop Qt would otherwise load the desktop's platform
// theme plugin (the GTK 3 one under GNOME, Xfce or MATE, or the one QT_QPA_PLATFORMTHEME
// names, such as qt6ct), and the GTK 3 one alone starts GTK and parses its whole CSS theme,
// which costs more than the rest of the start together. The window needs nothing of it: it
// keeps its own classic colours and its own fonts under any theme. What the theme would
// still reach (the look of the message boxes and the hints) follows Qt's defaults instead,
// as it does on a bare X server. A theme given on the command line (-platformtheme) is
// kept: it was asked for this program.
char PlatformThemeOption[] = "-platformtheme";
char BuiltInTheme[] = "generic";

bool themeChosen(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Qt takes its options with one dash or two.
    if (std::strcmp(argv[i], "-platformtheme") == 0 ||
        std::strcmp(argv[i], "--platformtheme") == 0) {
      return true;
    }
  }
  return false;
}

std::vector<char*> withBuiltInTheme(int argc, char** argv) {
  std::vector<char*> values(argv, argv + argc);
  if (argc > 0 && !themeChosen(argc, argv)) {
    values.insert(values.begin() + 1, {PlatformThemeOption, BuiltInTheme});
  }
  return values;
}

#if PAYROLL_FONTCONFIG
// Fontconfig reads and parses its whole configuration (dozens of XML files) the first time
// it is used, which is the largest single cost of a window with text. Qt first needs it
// when the window's first control lays out its text, so a thread loads it while the
// application object connects to the display, and the window is made only after the thread
// has ended: Qt then finds the configuration loaded (two threads asking at once would each
// load one).
class FontconfigPreload {
 public:
  FontconfigPreload() {
    // What the thread reads of the process must not change under it while the application
    // object starts. Fontconfig reads numbers in its files by the locale's decimal point;
    // Qt sets the locale from the environment as it starts, so it is set here first, the same
    // way, and Qt's setting changes nothing. Qt also removes DESKTOP_STARTUP_ID from the
    // environment, which moves the variables after it while fontconfig may be reading
    // them: moved to the end first, its removal moves no other.
    std::setlocale(LC_ALL, "");
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) {
      const std::string value = id;
      ::unsetenv("DESKTOP_STARTUP_ID");
      ::setenv("DESKTOP_STARTUP_ID", value.c_str(), 1);
    }
    // The parse's buffers are freed in the thread's own memory arena, which nothing else
    // uses once the thread has ended: they are given back to the system at once.
    thread_ = std::thread([] {
      FcInit();
#if defined(__GLIBC__)
      malloc_trim(0);
#endif
    });
  }
  FontconfigPreload(const FontconfigPreload&) = delete;
  FontconfigPreload& operator=(const FontconfigPreload&) = delete;
  ~FontconfigPreload() {
    wait();
  }

  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};
#else
struct FontconfigPreload {
  void wait() {}
};
#endif

// The window's icon in every rendering, so that each size shows the drawing made for it, not
// a scaled one. Qt on X gives the window manager the renderings up to 128 pixels only, so
// there the largest is not decoded at all (a quarter of a megabyte kept for nothing).
QIcon programIcon() {
  const int largest = QGuiApplication::platformName() == QLatin1String("xcb") ? 128 : 256;
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    if (size > largest) continue;
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

// Gives the application its icon once the window has been painted for the first time, and
// so the window too: decoding the eight renderings and sending them to the window system
// would delay the first paint. A window that is not painted soon (started minimised) gets it
// after a second all the same.
void setIconAfterFirstPaint(QWidget& window) {
  class FirstPaint final : public QObject {
   public:
    explicit FirstPaint(QWidget& window) : QObject(&window) { window.installEventFilter(this); }
    void setIcon() {
      if (done_) return;
      done_ = true;
      parent()->removeEventFilter(this);
      QApplication::setWindowIcon(programIcon());
    }

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
      // Queued, so that it runs after the paint has been sent to the window system.
      if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, &FirstPaint::setIcon);
      return false;
    }

   private:
    bool done_ = false;
  };
  auto* watcher = new FirstPaint(window);
  QTimer::singleShot(1000, watcher, &FirstPaint::setIcon);
}

}  // namespace

// In member order: fontconfig starts loading first, then the command line is made.
struct ProgramStart::State {
  State(int argc, char** argv)
      : themed(withBuiltInTheme(argc, argv)),
        arguments(static_cast<int>(themed.size()), themed.data()) {}
  FontconfigPreload fonts;
  std::vector<char*> themed;
  ApplicationArguments arguments;
};

ProgramStart::ProgramStart(int argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {
  // Without the desktop's settings Qt does not add the desktop's theme to the themes it tries.
  // Only the theme is chosen while this is off; applicationMade turns it on again.
  QGuiApplication::setDesktopSettingsAware(false);
}

ProgramStart::~ProgramStart() = default;

int& ProgramStart::count() {
  return state_->arguments.count();
}

char** ProgramStart::values() {
  return state_->arguments.values();
}

void ProgramStart::applicationMade() {
  // The one UI effect Qt reads from the theme at this moment is set as the built-in theme
  // sets it.
  QGuiApplication::setDesktopSettingsAware(true);
  QApplication::setEffectEnabled(Qt::UI_General, false);
}

void ProgramStart::beforeWindow() {
  state_->fonts.wait();
}

void ProgramStart::windowShown(QWidget& window) {
  setIconAfterFirstPaint(window);
}

}  // namespace payroll
