// The settings file under what another user of the machine can do, each as a figure:
//   lock     the time a save takes while another user holds an exclusive lock on its folder
//   link     the owner and mode of the file a save writes over another user's link to a file
//            of mode 06777 in a sticky world-writable folder
//   kills    how many of 200 saves in place (a folder the saver may not write), each killed
//            at a random moment, left a file that loads as neither the old nor the new items
//   sparse   peak memory and time of a load of a sparse file of the given size (two lines,
//            then a hole: the gross text runs to the end of the file), and of the
//            save that keeps it as Payroll.fig.bad, with the blocks that copy takes on disk
// Usage: settings_file_bench [lock|link|kills|sparse [SIZE]...]   (as root; all by default)
// Root is needed to act as the other users (uid 4242 and "nobody"); the sparse files go to
// /dev/shm, a tmpfs. Each measurement runs in a child process of its own, so that its peak
// memory is its own.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "settings/settings_format.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t OtherUser = 4242;
constexpr uid_t Nobody = 65534;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path makeFolder(const fs::path& under, mode_t mode) {
  std::string pattern = (under / "payroll-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  ::chmod(pattern.c_str(), mode);
  return pattern;
}

std::string content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `action` in a child process, as `user` unless that is root; the child's exit status
// (-1 when it did not exit) and its peak resident memory in KB.
struct ChildResult {
  int status = -1;
  long peakKilobytes = 0;
};
ChildResult inChild(uid_t user, const std::function<int()>& action) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) {
      ::_exit(254);
    }
    ::_exit(action());
  }
  int status = 0;
  rusage usage{};
  ChildResult result;
  if (::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.peakKilobytes = usage.ru_maxrss;
  return result;
}

int saveReporting(const fs::path& file, const payroll::SettingsItems& items,
                  payroll::UnreadFile* unread = nullptr) {
  try {
    if (unread != nullptr) {
      payroll::writeSettingsFile(file, items, *unread);
    } else {
      payroll::writeSettingsFile(file, items);
    }
    return 0;
  } catch (const payroll::IoError& error) {
    std::printf("    the save failed: %s\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::printf("    the save failed: %s\n", error.what());
    return 2;
  }
}

void lockCase() {
  std::puts("lock: a save while uid 4242 holds `flock -x` on the folder for 25 s");
  const fs::path folder = makeFolder("/tmp", 0755);
  writeFile(folder / "Payroll.fig", payroll::settingsText({}));
  const std::string command = "exec setpriv --reuid=4242 --regid=4242 --clear-groups flock -x '" +
                              folder.string() + "' sleep 25";
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Until the other user holds the lock.
  const int probe = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  while (::flock(probe, LOCK_SH | LOCK_NB) == 0) {
    ::flock(probe, LOCK_UN);
    ::usleep(10000);
  }
  ::close(probe);
  const auto start = Clock::now();
  const ChildResult saved = inChild(0, [&] { return saveReporting(folder / "Payroll.fig", {}); });
  std::printf("  the save ended after %.3f s with status %d\n", secondsSince(start), saved.status);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  fs::remove_all(folder);
}

void linkCase() {
  std::puts("link: root saves over nobody's Payroll.fig -> evil.txt (06777) in a 1777 folder");
  const fs::path folder = makeFolder("/tmp", 01777);
  const fs::path evil = folder / "evil.txt";
  writeFile(evil, "nobody's\n");
  ::chown(evil.c_str(), Nobody, 65534);
  ::chmod(evil.c_str(), 06777);
  ::symlink("evil.txt", (folder / "Payroll.fig").c_str());
  ::lchown((folder / "Payroll.fig").c_str(), Nobody, 65534);
  const mode_t previous = ::umask(022);
  const ChildResult saved = inChild(0, [&] { return saveReporting(folder / "Payroll.fig", {}); });
  ::umask(previous);
  struct stat info {};
  ::lstat((folder / "Payroll.fig").c_str(), &info);
  struct stat target {};
  ::lstat(evil.c_str(), &target);
  std::printf("  status %d; Payroll.fig: %s, owner %u, mode %04o (umask 022)\n", saved.status,
              S_ISLNK(info.st_mode) ? "a link" : "a file", static_cast<unsigned>(info.st_uid),
              static_cast<unsigned>(info.st_mode & 07777));
  std::printf("  evil.txt: owner %u, mode %04o, bytes %s\n", static_cast<unsigned>(target.st_uid),
              static_cast<unsigned>(target.st_mode & 07777),
              content(evil) == "nobody's\n" ? "unchanged" : "changed");
  fs::remove_all(folder);
}

void killsCase() {
  std::puts(
      "kills: 200 saves in place as nobody (a 0755 folder of root, a 0666 file), each killed");
  const fs::path folder = makeFolder("/tmp", 0755);
  const fs::path file = folder / "Payroll.fig";
  const payroll::SettingsItems shortItems{300, 400, "750.00", "-25", "2", 1, 3, "0.0"};
  const payroll::SettingsItems longItems{20, 20,   std::string(3000, '9') + ".25", "0.00", "1", 0,
                                         0,  "6.2"};
  std::mt19937 random(12345);
  std::uniform_int_distribution<useconds_t> delay(0, 5000);
  int damaged = 0;
  int empty = 0;
  for (int round = 0; round < 200; ++round) {
    writeFile(file, payroll::settingsText(round % 2 == 0 ? shortItems : longItems));
    ::chmod(file.c_str(), 0666);
    const pid_t saver = ::fork();
    if (saver == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
        ::_exit(254);
      }
      try {
        for (;;) {
          payroll::writeSettingsFile(file, longItems);
          payroll::writeSettingsFile(file, shortItems);
        }
      } catch (...) {
        ::_exit(2);
      }
    }
    ::usleep(delay(random));
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    payroll::SettingsItems loaded{0, 0, "", "", "", -1, -1, ""};
    bool loads = false;
    try {
      loads = payroll::readSettingsFile(file, loaded);
    } catch (const std::exception&) {
    }
    if (!loads || (loaded != shortItems && loaded != longItems)) ++damaged;
    if (fs::file_size(file) == 0) ++empty;
  }
  std::printf("  %d of 200 files load as neither (%d of them empty)\n", damaged, empty);
  fs::remove_all(folder);
}

void sparseCase(std::uint64_t size) {
  std::printf("sparse: a sparse Payroll.fig of %llu bytes on /dev/shm\n",
              static_cast<unsigned long long>(size));
  const fs::path folder = makeFolder("/dev/shm", 0700);
  const fs::path file = folder / "Payroll.fig";
  // Two lines, then a hole: the gross text runs to the end of the file.
  writeFile(file, "20\r\n20\r\n");
  if (::truncate(file.c_str(), static_cast<off_t>(size)) != 0) {
    std::perror("truncate");
    return;
  }
  const auto start = Clock::now();
  const ChildResult run = inChild(0, [&] {
    payroll::UnreadFile unread;
    payroll::SettingsItems loaded;
    struct Ignore final : payroll::SettingsReceiver {
      void itemRead(payroll::SettingsItem, const payroll::SettingsItems&) override {}
    } receiver;
    const auto loadStart = Clock::now();
    try {
      payroll::readSettingsFile(file, receiver, unread);
      std::printf("    the load succeeded\n");
    } catch (const std::exception& error) {
      std::printf("    the load failed: %s\n", error.what());
    }
    std::printf("    load: %.3f s\n", secondsSince(loadStart));
    const auto saveStart = Clock::now();
    const int saved = saveReporting(file, {}, &unread);
    std::printf("    save with the .bad copy: %.3f s\n", secondsSince(saveStart));
    std::fflush(stdout);
    return saved;
  });
  struct stat bad {};
  const bool haveBad = ::stat((folder / "Payroll.fig.bad").c_str(), &bad) == 0;
  std::printf("  status %d, %.3f s in all, peak resident memory %ld KB\n", run.status,
              secondsSince(start), run.peakKilobytes);
  if (haveBad) {
    std::printf("  Payroll.fig.bad: %llu bytes, %llu KB on disk\n",
                static_cast<unsigned long long>(bad.st_size),
                static_cast<unsigned long long>(bad.st_blocks / 2));
  } else {
    std::puts("  no Payroll.fig.bad");
  }
  fs::remove_all(folder);
}

std::uint64_t parseSize(const std::string& text) {
  std::size_t end = 0;
  std::uint64_t value = std::stoull(text, &end);
  for (const char unit : text.substr(end)) {
    if (unit == 'K') value <<= 10;
    if (unit == 'M') value <<= 20;
    if (unit == 'G') value <<= 30;
    if (unit == 'T') value <<= 40;
  }
  return value;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (::geteuid() != 0) {
    std::fputs("settings_file_bench: run it as root (it acts as other users)\n", stderr);
    return 2;
  }
  std::vector<std::string> cases(argv + 1, argv + argc);
  if (cases.empty()) cases = {"lock", "link", "kills", "sparse", "1G", "1T"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i] == "lock") lockCase();
    if (cases[i] == "link") linkCase();
    if (cases[i] == "kills") killsCase();
    if (cases[i] == "sparse") {
      while (i + 1 < cases.size() && std::isdigit(static_cast<unsigned char>(cases[i + 1][0]))) {
        sparseCase(parseSize(cases[++i]));
      }
    }
  }
  return 0;
}
