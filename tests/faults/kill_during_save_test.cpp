// A save killed at any moment leaves the previous or the new settings file, never a part.
//
// A child process saves two different item sets alternately, as fast as it can, into a
// folder on the ordinary temporary file system; the test kills it with SIGKILL after a
// random short delay and reads what is left. A kill may leave the save's temporary file
// ("Payroll.fig.XXXXXX") behind, since nothing runs after SIGKILL to remove it: such files
// are allowed, and the next save and load must work beside them.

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

#include "settings_file.hpp"
#include "temp_folder.hpp"

namespace payroll {
namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Saves `first` and `second` alternately until killed; writes one byte to `ready` once the
// first save is complete. Never returns.
[[noreturn]] void saveForever(const fs::path& file, const SettingsItems& first,
                              const SettingsItems& second, int ready) {
  try {
    writeSettingsFile(file, first);
    if (::write(ready, "r", 1) != 1) ::_exit(3);
    for (;;) {
      writeSettingsFile(file, second);
      writeSettingsFile(file, first);
    }
  } catch (...) {
    ::_exit(2);
  }
}

TEST(KillDuringSave, LeavesThePreviousOrTheNewFileNeverAPart) {
  const test::TempFolder folder("payroll-kill");
  const fs::path file = folder.path() / "Payroll.fig";
  // Different lengths, so that a file cut short or spliced from both cannot pass as either.
  const SettingsItems shortItems{300, 400, "750.00", "-25", "2", 1, 3, "0.0"};
  const SettingsItems longItems{20, 20, std::string(3000, '9') + ".25", "0.00", "1", 0, 0, "6.2"};
  const std::string shortText = settingsText(shortItems);
  const std::string longText = settingsText(longItems);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<useconds_t> delay(0, 5000);

  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      ::close(ready[0]);
      // Alternate which set is saved first, so that either may be the one being replaced.
      if (round % 2 == 0) saveForever(file, shortItems, longItems, ready[1]);
      saveForever(file, longItems, shortItems, ready[1]);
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
  }

  // Only the settings file and the temporary files of killed saves are in the folder.
  int leftovers = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "Payroll.fig") continue;
    EXPECT_TRUE(name.rfind("Payroll.fig.", 0) == 0 && name.size() == 18) << name;
    ++leftovers;
  }
  std::cout << leftovers << " temporary files left by killed saves\n";

  // The next save replaces the file beside them and the load reads the settings file only.
  const SettingsItems next{1, 2, "3.00", "4.00", "5", 1, 2, "6.2"};
  writeSettingsFile(file, next);
  EXPECT_EQ(content(file), settingsText(next));
  SettingsItems loaded{0, 0, "", "", "", -1, -1, ""};
  ASSERT_TRUE(readSettingsFile(file, loaded));
  EXPECT_EQ(loaded, next);
}

}  // namespace
}  // namespace payroll
