// A save killed at any moment leaves the previous or the new settings file, never a part.
//
// A child process saves two different item sets alternately, as fast as it can, into a
// folder on the ordinary temporary file system; the test kills it with SIGKILL after a
// random short delay and reads what is left. Nothing runs after SIGKILL, so a kill may leave
// the save's temporary file ("Payroll.fig.saving-XXXXXX") behind: where the file system has
// unnamed files it has a name only between its link and the rename, elsewhere from its
// creation. The next ordinary run, a save and a load, must work beside such files and
// leave none.
//
// In a folder the saver may not add files to, the file is rewritten in place: as root the
// saver gives up root for "nobody" in a folder of root's (mode 0755) holding a file anyone
// may write; as any other user the call table refuses every new file. A kill may then leave
// the new lines followed by the rest of the old ones, which must load as the new items.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "durable/durable_file_posix.hpp"
#include "durable/file_ops.hpp"
#include "settings/settings_format.hpp"
#include "settings_folder.hpp"

namespace payroll {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;

std::string content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class SaveKind { Unnamed, Named, InPlace };

bool asRoot() {
  return ::geteuid() == 0;
}

// The real calls; on a file system that has no unnamed files; or, for an ordinary user, in a
// folder that refuses new files.
detail::FileOps fileOps(SaveKind kind) {
  detail::FileOps ops = detail::systemFileOps();
  if (kind == SaveKind::Named || (kind == SaveKind::InPlace && !asRoot())) {
    ops.open = [open = ops.open, kind](const char* path, int flags, mode_t mode) {
      if ((flags & O_TMPFILE) == O_TMPFILE ||
          (kind == SaveKind::InPlace && (flags & O_CREAT) != 0)) {
        errno = kind == SaveKind::Named ? EOPNOTSUPP : EACCES;
        return -1;
      }
      return open(path, flags, mode);
    };
  }
  return ops;
}

// The items a file loads as, or nothing when it does not load.
std::optional<SettingsItems> loaded(const fs::path& file) {
  SettingsItems items{0, 0, "", "", "", -1, -1, ""};
  try {
    if (readSettingsFile(file, items)) return items;
  } catch (const IoError&) {
  }
  return std::nullopt;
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

class KillDuringSave : public testing::TestWithParam<SaveKind>, public test::SettingsFolder {
 protected:
  KillDuringSave() : SettingsFolder("payroll-kill") {}
};

TEST_P(KillDuringSave, LeavesThePreviousOrTheNewFileNeverAPart) {
  const SaveKind kind = GetParam();
  const detail::FileOps ops = fileOps(kind);
  const fs::path file = this->file();
  const bool asNobody = kind == SaveKind::InPlace && asRoot();
  if (kind == SaveKind::InPlace) {
    // The file the saves rewrite, which anyone may write.
    std::ofstream(file, std::ios::binary) << "old";
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    if (asNobody) {
      ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    }
  }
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
  int damaged = 0;
  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      ::close(ready[0]);
      if (asNobody &&
          (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
        ::_exit(4);
      }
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

    const std::optional<SettingsItems> left = loaded(file);
    if (!left || (*left != shortItems && *left != longItems)) ++damaged;
    // A replaced file holds exactly one set; one rewritten in place may hold the rest of the
    // old lines after the new ones.
    if (kind != SaveKind::InPlace) {
      const std::string bytes = content(file);
      EXPECT_TRUE(bytes == shortText || bytes == longText)
          << "round " << round << ": " << bytes.size() << " bytes, neither set";
    }
    if (strays() > 0) ++killsLeavingAFile;
  }
  std::cout << damaged << " of 200 killed saves left a file that loads as neither set\n";
  EXPECT_EQ(damaged, 0);

  std::cout << killsLeavingAFile << " of 200 killed saves left a temporary file; " << strays()
            << " in the folder before the next run\n";

  // The next ordinary run: its save replaces the file beside them and removes them, and the
  // load reads the settings file only.
  const SettingsItems next{1, 2, "3.00", "4.00", "5", 1, 2, "6.2"};
  detail::PosixFiles files(ops);
  writeSettingsFile(files, file, next, nullptr);
  if (kind != SaveKind::InPlace) {
    EXPECT_EQ(content(file), settingsText(next));
  }
  EXPECT_EQ(loaded(file), next);
  const int left = strays();
  std::cout << left << " stray files after the next ordinary run\n";
  EXPECT_EQ(left, 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, KillDuringSave,
                         testing::Values(SaveKind::Unnamed, SaveKind::Named, SaveKind::InPlace),
                         [](const testing::TestParamInfo<SaveKind>& row) {
                           return std::string(row.param == SaveKind::Unnamed ? "unnamed"
                                              : row.param == SaveKind::Named ? "named"
                                                                             : "in_place");
                         });

}  // namespace
}  // namespace payroll
