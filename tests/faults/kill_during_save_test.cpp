// A save killed at any moment leaves the previous or the new settings file, never a part.
//
// A child process saves two different item sets alternately, as fast as it can, into a
// folder on the ordinary temporary file system; the test kills it with SIGKILL after a
// random short delay and reads what is left. Nothing runs after SIGKILL, so a kill may leave
// the save's temporary file ("Payroll.fig.saving-XXXXXX") behind: where the file system has
// unnamed files it has a name only between its link and the rename, elsewhere from its
// creation. The next ordinary run, a save and a load, must work beside such files and
// leave none.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include "settings/durable_file_posix.hpp"
#include "settings/file_ops.hpp"
#include "settings/settings_format.hpp"
#include "settings_folder.hpp"

namespace payroll {
namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The real calls, or the real calls on a file system that has no unnamed files.
detail::FileOps fileOps(bool unnamed) {
  detail::FileOps ops = detail::systemFileOps();
  if (!unnamed) {
    ops.open = [open = ops.open](const char* path, int flags, mode_t mode) {
      if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
      }
      return open(path, flags, mode);
    };
  }
  return ops;
}

// Saves `first` and `second` alternately until killed; writes one byte to `ready` once the
// first save is complete. Never returns.
[[noreturn]] void saveForever(const detail::FileOps& ops, const fs::path& file,
                              const SettingsItems& first, const SettingsItems& second, int ready) {
  try {
    detail::PosixFiles files(ops);
    writeSettingsFile(files, file, first, nullptr);
    if (::write(ready, "r", 1) != 1) ::_exit(3);
    for (;;) {
      writeSettingsFile(files, file, second, nullptr);
      writeSettingsFile(files, file, first, nullptr);
    }
  } catch (...) {
    ::_exit(2);
  }
}

class KillDuringSave : public testing::TestWithParam<bool>, public test::SettingsFolder {
 protected:
  KillDuringSave() : SettingsFolder("payroll-kill") {}
};

TEST_P(KillDuringSave, LeavesThePreviousOrTheNewFileNeverAPart) {
  const detail::FileOps ops = fileOps(GetParam());
  const fs::path file = this->file();
  // Different lengths, so that a file cut short or spliced from both cannot pass as either.
  const SettingsItems shortItems{300, 400, "750.00", "-25", "2", 1, 3, "0.0"};
  const SettingsItems longItems{20, 20, std::string(3000, '9') + ".25", "0.00", "1", 0, 0, "6.2"};
  const std::string shortText = settingsText(shortItems);
  const std::string longText = settingsText(longItems);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<useconds_t> delay(0, 5000);

  // Only the settings file and the temporary files of killed saves are in the folder; each
  // save removes those of the saves killed before it.
  const auto strays = [this] {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "Payroll.fig") continue;
      EXPECT_TRUE(detail::isTemporaryName(name, "Payroll.fig")) << name;
      ++count;
    }
    return count;
  };
  int killsLeavingAFile = 0;
  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      ::close(ready[0]);
      // Alternate which set is saved first, so that either may be the one being replaced.
      if (round % 2 == 0) saveForever(ops, file, shortItems, longItems, ready[1]);
      saveForever(ops, file, longItems, shortItems, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool saved = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (saved) ::usleep(delay(random));
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(saved) << "round " << round << ": the first save failed";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": a save failed before the kill";

    const std::string left = content(file);
    ASSERT_TRUE(left == shortText || left == longText)
        << "round " << round << ": " << left.size() << " bytes, neither set";
    if (strays() > 0) ++killsLeavingAFile;
  }

  std::cout << killsLeavingAFile << " of 200 killed saves left a temporary file; " << strays()
            << " in the folder before the next run\n";

  // The next ordinary run: its save replaces the file beside them and removes them, and the
  // load reads the settings file only.
  const SettingsItems next{1, 2, "3.00", "4.00", "5", 1, 2, "6.2"};
  detail::PosixFiles files(ops);
  writeSettingsFile(files, file, next, nullptr);
  EXPECT_EQ(content(file), settingsText(next));
  SettingsItems loaded{0, 0, "", "", "", -1, -1, ""};
  ASSERT_TRUE(readSettingsFile(file, loaded));
  EXPECT_EQ(loaded, next);
  const int left = strays();
  std::cout << left << " stray files after the next ordinary run\n";
  EXPECT_EQ(left, 0);
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, KillDuringSave, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& row) {
                           return std::string(row.param ? "unnamed" : "named");
                         });

}  // namespace
}  // namespace payroll
