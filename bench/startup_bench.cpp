// Start-up benchmark: for each program, the time from exec until its first top-level window
// is mapped and painted, and its peak resident memory, as medians of repeated runs, and as
// ratios to the reference programs started the same way in the same run.
//
// Usage (on an X display, e.g. under xvfb-run): startup_bench RUNS NAME='exec PROGRAM'...
// The first program is the one measured; ratios are printed against each of the others.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double milliseconds;
  long peakKilobytes;
};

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

// Starts `command` through the shell (which should `exec` the program), waits for a new top-level
// window of the child to be mapped and then damaged (its first paint), and kills it.
Sample runOnce(Display* display, int damageEvent, const std::string& command) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  const auto started = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) throw std::runtime_error("fork failed");

  Damage damage = 0;
  double elapsed = -1;
  const auto deadline = started + std::chrono::seconds(30);
  while (elapsed < 0 && Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && damage == 0 && event.xmap.event == root) {
        damage = XDamageCreate(display, event.xmap.window, XDamageReportNonEmpty);
        XFlush(display);
      } else if (event.type == damageEvent + XDamageNotify) {
        elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        break;
      }
    }
    if (elapsed < 0) usleep(200);
  }
  if (damage != 0) XDamageDestroy(display, damage);
  XSelectInput(display, root, NoEventMask);
  XSync(display, True);

  kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (elapsed < 0) throw std::runtime_error("no window appeared for: " + command);
  return {elapsed, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s RUNS NAME=COMMAND NAME=COMMAND...\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Program> programs;
  for (int i = 2; i < argc; ++i) {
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
  try {
    // Interleaved, so that a noisy moment of the machine hits every program alike; one
    // unmeasured warm-up run each fills the file cache.
    for (Program& program : programs) runOnce(display, damageEvent, program.command);
    for (int run = 0; run < runs; ++run) {
      for (Program& program : programs) {
        program.samples.push_back(runOnce(display, damageEvent, program.command));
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
    for (const Sample& sample : program.samples) {
      t.push_back(sample.milliseconds);
      m.push_back(static_cast<double>(sample.peakKilobytes));
    }
    times.push_back(median(t));
    memories.push_back(median(m));
    std::printf("%-14s median time to painted window %8.1f ms   peak RSS %8.0f KiB   (%d runs)\n",
                program.name.c_str(), times.back(), memories.back(), runs);
  }
  for (std::size_t i = 1; i < programs.size(); ++i) {
    std::printf("%s / %s: time ratio %.2f, memory ratio %.2f\n", programs[0].name.c_str(),
                programs[i].name.c_str(), times[0] / times[i], memories[0] / memories[i]);
  }
  XCloseDisplay(display);
  return 0;
}
