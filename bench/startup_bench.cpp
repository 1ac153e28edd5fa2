// Start-up benchmark: for each program, the time from exec until its first top-level window
// is mapped and the program has painted into it, its peak resident memory until then and half
// a second later (STARTUP_SETTLE_MS), as medians of repeated runs, and as ratios to the
// reference programs started the same way in the same run.
//
// Usage (on an X display, e.g. under xvfb-run): startup_bench RUNS NAME='exec PROGRAM'...
// The first program is the one measured; ratios are printed against each of the others.
//
// startup_bench --once HOOK 'exec PROGRAM' starts the program once and, as soon as its window
// is painted, runs the shell command HOOK with the program's process id in STARTUP_PID before
// it ends the program: bench/startup_profile.sh dumps a profile of exactly the start that way.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double milliseconds;
  long peakKilobytes;         // the peak resident memory until the first paint
  long settledPeakKilobytes;  // the same peak half a second later (see `settle`)
  double cpuMilliseconds;     // user and system time of the program, until it is ended
};

// How long a program runs on after its first paint before it is ended, so that the settled
// peak also counts the work a program does right after it has painted.
std::chrono::milliseconds settle() {
  const char* value = std::getenv("STARTUP_SETTLE_MS");
  return std::chrono::milliseconds(value != nullptr ? std::atoi(value) : 500);
}

// The peak resident memory of a running process so far (VmHWM), or -1.
long peakKilobytes(pid_t process) {
  std::FILE* status = std::fopen(("/proc/" + std::to_string(process) + "/status").c_str(), "r");
  if (status == nullptr) return -1;
  long kilobytes = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes;
}

struct Program {
  std::string name;
  std::string command;
  std::vector<Sample> samples;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// X errors about a window that went away while it was looked at (a program that maps a
// splash window and closes it) are no failure of the benchmark.
int ignoreError(Display*, XErrorEvent*) {
  return 0;
}

// Whether `window` is too small to be a program's window: Wine maps a window of a pixel or
// so for itself before the program's own.
bool tiny(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return true;
  return attributes.width < 32 || attributes.height < 32;
}

// Whether any pixel of `window` differs from `background`, the colour the screen shows where
// no program has drawn. Without a compositor the window's pixels are the screen's.
bool painted(Display* display, Window window, unsigned long background) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return false;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool drawn = false;
  for (int y = 0; y < image->height && !drawn; ++y) {
    for (int x = 0; x < image->width && !drawn; ++x) drawn = XGetPixel(image, x, y) != background;
  }
  XDestroyImage(image);
  return drawn;
}

// Starts `command` through the shell (which should `exec` the program), waits until a new
// top-level window is mapped and the program has drawn into it (its first paint), runs `hook`
// (when not empty) and kills the program.
//
// The damage object reports the whole window at once when it is made (the X server does so
// for a viewable window), whether or not the program has drawn anything: a window mapped
// with no background shows the screen beneath it until the program paints. So every report
// is acknowledged and then the window's pixels are looked at: a paint that comes after the
// look damages the window again and is reported again.
Sample runOnce(Display* display, int damageEvent, unsigned long background,
               const std::string& command, const std::string& hook = {},
               std::chrono::seconds patience = std::chrono::seconds(30)) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  const auto started = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // What the programs print (warnings of a first start, of a missing configuration) would
    // only bury the figures.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) throw std::runtime_error("fork failed");

  Damage damage = 0;
  Window window = 0;
  double elapsed = -1;
  const auto deadline = started + patience;
  while (elapsed < 0 && Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && damage == 0 && event.xmap.event == root &&
          !tiny(display, event.xmap.window)) {
        window = event.xmap.window;
        damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        XFlush(display);
      } else if (event.type == damageEvent + XDamageNotify) {
        XDamageSubtract(display, damage, None, None);
        if (painted(display, window, background)) {
          elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
          break;
        }
      }
    }
    if (elapsed < 0) usleep(200);
  }
  if (damage != 0) XDamageDestroy(display, damage);
  XSelectInput(display, root, NoEventMask);
  XSync(display, True);

  // The shell has replaced itself with the program: the process is the program's.
  const long peakAtPaint = elapsed >= 0 ? peakKilobytes(child) : -1;
  if (elapsed >= 0 && hook.empty()) std::this_thread::sleep_for(settle());
  if (elapsed >= 0 && !hook.empty()) {
    setenv("STARTUP_PID", std::to_string(child).c_str(), 1);
    if (std::system(hook.c_str()) != 0) std::fprintf(stderr, "the hook failed: %s\n", hook.c_str());
  }
  kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (elapsed < 0) throw std::runtime_error("no window appeared for: " + command);
  const auto milliseconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
  };
  return {elapsed, peakAtPaint, usage.ru_maxrss,
          milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime)};
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool once = argc == 4 && std::strcmp(argv[1], "--once") == 0;
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s RUNS NAME=COMMAND NAME=COMMAND...\n"
                 "       %s --once HOOK COMMAND\n",
                 argv[0], argv[0]);
    return 2;
  }
  const int runs = once ? 0 : std::atoi(argv[1]);
  std::vector<Program> programs;
  for (int i = 2; i < argc && !once; ++i) {
    const std::string argument = argv[i];
    const auto equals = argument.find('=');
    programs.push_back({argument.substr(0, equals), argument.substr(equals + 1), {}});
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  int damageEvent = 0;
  int damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 2;
  }
  XSetErrorHandler(ignoreError);
  // The colour of the bare screen, taken before any program runs.
  XImage* corner = XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (corner == nullptr) {
    std::fprintf(stderr, "cannot read the screen\n");
    return 2;
  }
  const unsigned long background = XGetPixel(corner, 0, 0);
  XDestroyImage(corner);

  if (once) {
    try {
      // A program under a profiler starts tens of times slower.
      const Sample sample =
          runOnce(display, damageEvent, background, argv[3], argv[2], std::chrono::seconds(600));
      std::printf("painted window after %.1f ms\n", sample.milliseconds);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
    XCloseDisplay(display);
    return 0;
  }
  try {
    // Interleaved, so that a noisy moment of the machine hits every program alike; one
    // unmeasured warm-up run each fills the file cache.
    for (Program& program : programs) runOnce(display, damageEvent, background, program.command);
    for (int run = 0; run < runs; ++run) {
      for (Program& program : programs) {
        program.samples.push_back(runOnce(display, damageEvent, background, program.command));
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }

  std::vector<double> times;
  std::vector<double> memories;
  for (const Program& program : programs) {
    std::vector<double> t;
    std::vector<double> m;
    std::vector<double> settled;
    std::vector<double> cpu;
    for (const Sample& sample : program.samples) {
      t.push_back(sample.milliseconds);
      m.push_back(static_cast<double>(sample.peakKilobytes));
      settled.push_back(static_cast<double>(sample.settledPeakKilobytes));
      cpu.push_back(sample.cpuMilliseconds);
    }
    times.push_back(median(t));
    memories.push_back(median(m));
    // The processor time (all threads, until the program is ended after `settle`) is a second
    // view of the start, less moved than the time by what else the machine runs.
    std::printf(
        "%-14s median time to painted window %8.1f ms   peak RSS %8.0f KiB   %8.0f KiB settled   "
        "CPU %6.1f ms   (%d runs)\n",
        program.name.c_str(), times.back(), memories.back(), median(settled), median(cpu), runs);
  }
  for (std::size_t i = 1; i < programs.size(); ++i) {
    std::printf("%s / %s: time ratio %.2f, memory ratio %.2f\n", programs[0].name.c_str(),
                programs[i].name.c_str(), times[0] / times[i], memories[0] / memories[i]);
  }
  XCloseDisplay(display);
  return 0;
}
