// What another user of the same machine can do to a save, tried for real: as root, with a
// second real user (uid and group 4242) who holds locks and plants links and files through
// setpriv, in a sticky folder anyone may write (1777), a folder anyone may write (0777) and a
// folder of root's (0755). The user who saves is root or "nobody". Every case compares the
// bytes, owner and mode of every file in the folder before and after. Without root or
// setpriv these tests skip; a huge sparse file, which needs neither, is loaded and kept on a
// tmpfs with its memory measured.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "settings_test_support.hpp"

namespace payroll::test {
namespace {

using namespace std::string_literals;
using test::PrintTo;

constexpr uid_t OtherUser = 4242;
constexpr uid_t Nobody = 65534;
const SettingsItems NewItems{111, 222, "1.00", "2.00", "3", 1, 2, "0.0"};
const std::string NewContent = settingsText(NewItems);
const std::string OldContent = settingsText(SettingsItems{});
const std::string BadFirstLine = "abc\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n";

// One entry of a folder: its bytes ("-> destination" for a link), owner and mode.
struct Entry {
  std::string bytes;
  uid_t owner = 0;
  mode_t mode = 0;
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& entry, std::ostream* out) {
  *out << "{" << testing::PrintToString(entry.bytes.substr(0, 40)) << ", uid " << entry.owner
       << ", mode " << std::oct << entry.mode << std::dec << "}";
}
using State = std::map<std::string, Entry>;

State folderState(const fs::path& folder) {
  State state;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
    const std::string bytes = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                              : entry.is_directory() ? "(a folder)"
                                                     : readBytes(entry.path());
    state[entry.path().filename().string()] = {bytes, info.st_uid, info.st_mode & 07777};
  }
  return state;
}

bool haveSetpriv() {
  return ::access("/usr/bin/setpriv", X_OK) == 0;
}

// Starts `command` under sh in `folder` as OtherUser through setpriv; returns its process.
pid_t startAsOtherUser(const fs::path& folder, const std::string& command) {
  const pid_t child = ::fork();
  if (child == 0) {
    // A process group of its own, so that killing the group ends whatever the command
    // started too (flock's child): a survivor would hold the test's output open.
    ::setpgid(0, 0);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const std::string user = std::to_string(OtherUser);
    ::execl("/usr/bin/setpriv", "setpriv", ("--reuid=" + user).c_str(), ("--regid=" + user).c_str(),
            "--clear-groups", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child > 0) ::setpgid(child, child);  // also here: the group exists when fork returns
  return child;
}

// Whether another process comes to hold an exclusive flock on `path` (a file or a folder)
// within five seconds.
bool heldByAnother(const fs::path& path) {
  const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool held = false;
  for (int wait = 0; wait < 500 && !held; ++wait) {
    held = ::flock(probe, LOCK_SH | LOCK_NB) != 0;
    if (!held) {
      ::flock(probe, LOCK_UN);
      ::usleep(10000);
    }
  }
  ::close(probe);
  return held;
}

// Runs `command` as OtherUser to its end; true when it succeeded.
bool runAsOtherUser(const fs::path& folder, const std::string& command) {
  const pid_t child = startAsOtherUser(folder, command);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// `action` as `user` (root runs it in this process).
int saveAs(uid_t user, const std::function<void()>& action) {
  return user == 0 ? failureCode(action) : asUser(user, action);
}

class AnotherUser : public SettingsTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    if (!haveSetpriv()) GTEST_SKIP() << "needs setpriv";
  }
  void useFolderMode(mode_t mode) { ASSERT_EQ(::chmod(folder.path().c_str(), mode), 0); }
  void TearDown() override { ::chmod(folder.path().c_str(), 0700); }
};

// ---------------------------------------------------------------------------------------
// A lock another user holds on the folder never holds up a save

struct LockRow {
  std::string name;
  mode_t folderMode;
  bool unnamedTemporary;  // false: the file system is taken to have no unnamed files
};
class LockOfAnother : public testing::WithParamInterface<LockRow>, public AnotherUser {};

TEST_P(LockOfAnother, SaveEndsWithoutWaitingForIt) {
  const LockRow& row = GetParam();
  useFolderMode(row.folderMode);
  writeBytes(file(), OldContent);
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  const State before = folderState(folder.path());

  const pid_t holder = startAsOtherUser(folder.path(), "exec flock -x . sleep 30");
  ASSERT_GT(holder, 0);
  const bool held = heldByAnother(folder.path());

  detail::FileOps ops = detail::systemFileOps();
  if (!row.unnamedTemporary) {
    ops.open = [open = ops.open](const char* path, int flags, mode_t mode) {
      if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
      }
      return open(path, flags, mode);
    };
  }
  const auto start = std::chrono::steady_clock::now();
  // In a child that an alarm ends, so that a save that waits fails the test in seconds.
  // The save tries the lock for at most 0.1 s; the bound below leaves room for an emulated
  // processor on a busy machine (a second was too little under qemu there), and is still
  // far below the holder's 30 s and the 5 s a save waits for another of the same user's.
  const int code = held ? asUser(0,
                                 [&] {
                                   ::alarm(4);
                                   writeWith(ops, file(), NewItems);
                                 })
                        : -2;
  const auto took = std::chrono::steady_clock::now() - start;
  ::kill(-holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  ASSERT_TRUE(held) << "the other user never held the lock";
  EXPECT_EQ(code, 0);
  EXPECT_LT(took, std::chrono::seconds(3));
  State expected = before;
  expected["Payroll.fig"].bytes = NewContent;
  EXPECT_EQ(folderState(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Folders, LockOfAnother,
                         testing::Values(LockRow{"root_folder", 0755, true},
                                         LockRow{"root_folder_named_temporary", 0755, false},
                                         LockRow{"sticky_folder", 01777, true}),
                         RowName());

// ---------------------------------------------------------------------------------------
// A link of another user is not followed, and nothing of its target is taken

struct LinkRow {
  std::string name;
  mode_t folderMode;
  uid_t saver;
  mode_t umask;
  int code;
  mode_t newMode;  // of the saved file, when saved
};
class LinkOfAnother : public testing::WithParamInterface<LinkRow>, public AnotherUser {};

// The other user plants Payroll.fig -> evil.txt, a file of mode 06777 of their own.
TEST_P(LinkOfAnother, NewFileIsTheSaversOwn) {
  const LinkRow& row = GetParam();
  useFolderMode(row.folderMode);
  ASSERT_TRUE(runAsOtherUser(folder.path(),
                             "printf 'not yours\\n' > evil.txt && chmod 6777 evil.txt && "
                             "ln -s evil.txt Payroll.fig"));
  const State before = folderState(folder.path());
  ASSERT_EQ(before.at("evil.txt"), (Entry{"not yours\n", OtherUser, 06777}));

  const ScopedUmask mask(row.umask);
  EXPECT_EQ(saveAs(row.saver, [&] { writeSettingsFile(file(), NewItems); }), row.code);

  State expected = before;
  if (row.code == 0) expected["Payroll.fig"] = {NewContent, row.saver, row.newMode};
  EXPECT_EQ(folderState(folder.path()), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Savers, LinkOfAnother, testing::Values(
    LinkRow{"root_in_sticky_folder", 01777, 0, 022, 0, 0644},
    LinkRow{"root_in_sticky_folder_umask_077", 01777, 0, 077, 0, 0600},
    LinkRow{"nobody_in_open_folder", 0777, Nobody, 022, 0, 0644},
    // A sticky folder lets no one but the owner remove or replace the link: the save is
    // refused and changes nothing.
    LinkRow{"nobody_in_sticky_folder", 01777, Nobody, 022, 5, 0}), RowName());
// clang-format on

// ---------------------------------------------------------------------------------------
// Another user's Payroll.fig.bad does not stop the save

// A file of that name, or a folder.
class BadCopyOfAnother : public testing::WithParamInterface<std::string>, public AnotherUser {};

TEST_P(BadCopyOfAnother, IsPassedOver) {
  useFolderMode(01777);
  writeBytes(file(), BadFirstLine);
  ASSERT_EQ(::chown(file().c_str(), Nobody, Nobody), 0);
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  ASSERT_TRUE(runAsOtherUser(folder.path(), "umask 022; " + GetParam()));
  const State before = folderState(folder.path());

  const int code = asUser(Nobody, [&] {
    UnreadFile unread;
    RecordingReceiver receiver;
    if (failureCode([&] { readSettingsFile(file(), receiver, unread); }) != 106) {
      throw IoError(201, "the load did not fail");
    }
    writeSettingsFile(file(), NewItems, unread);
  });
  EXPECT_EQ(code, 0);
  State expected = before;
  expected["Payroll.fig"].bytes = NewContent;
  EXPECT_EQ(folderState(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Planted, BadCopyOfAnother,
                         testing::Values("printf 'planted\\n' > Payroll.fig.bad",
                                         "mkdir Payroll.fig.bad"),
                         [](const testing::TestParamInfo<std::string>& row) {
                           return row.param.rfind("mkdir", 0) == 0 ? "folder"s : "file"s;
                         });

// ---------------------------------------------------------------------------------------
// Saves that rewrite a 0666 file in place in another user's folder

class FileOfAnother : public AnotherUser {
 protected:
  // Payroll.fig of root's, mode 0666, in root's folder: nobody may write it, but not
  // replace it.
  void SetUp() override {
    AnotherUser::SetUp();
    if (IsSkipped()) return;
    useFolderMode(0755);
    writeBytes(file(), settingsText({300, 400, "1234567.89", "-2500.00", "2", 1, 3, "0.0"}));
    ASSERT_EQ(::chmod(file().c_str(), 0666), 0);
  }
};

// Many windows of nobody closing at once (a logout): each round, every saver is let go at
// the same moment, with a text of its own length; afterwards the file holds one saver's whole
// text.
TEST_F(FileOfAnother, SavesAtOnceLeaveOneWholeText) {
  constexpr std::size_t Savers = 16;
  constexpr int Rounds = 10;
  std::vector<SettingsItems> saved;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < Savers; ++i) {
    saved.push_back({111, 222, std::string(1 + i % 8, '5'), "2.00", "3", 1, 2, "0.0"});
    texts.push_back(settingsText(saved.back()));
  }
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> savers;
    for (std::size_t i = 0; i < Savers; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(gate[1]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
          ::_exit(254);
        }
        char go = 0;
        if (::read(gate[0], &go, 1) != 0) ::_exit(253);  // the end of the pipe lets all go
        ::_exit(failureCode([&] { writeSettingsFile(file(), saved[i]); }));
      }
      savers.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t saver : savers) {
      int status = 0;
      ASSERT_EQ(::waitpid(saver, &status, 0), saver);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const std::string now = readBytes(file());
    EXPECT_NE(std::find(texts.begin(), texts.end(), now), texts.end())
        << testing::PrintToString(now);
  }
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
}

// Another user who may open the file may also lock it: a save of nobody's rewrites it in place
// all the same, and does not wait for that lock.
TEST_F(FileOfAnother, LockOnTheFileDoesNotHoldUpTheRewrite) {
  const pid_t holder = startAsOtherUser(folder.path(), "exec flock -x Payroll.fig sleep 30");
  ASSERT_GT(holder, 0);
  const bool held = heldByAnother(file());
  // An alarm ends a save that waits, so that it fails the test in seconds.
  const int code = held ? asUser(Nobody,
                                 [&] {
                                   ::alarm(5);
                                   writeSettingsFile(file(), NewItems);
                                 })
                        : -2;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  ASSERT_TRUE(held) << "the other user never held the lock";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readBytes(file()), NewContent);
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
}

// ---------------------------------------------------------------------------------------
// A huge sparse file costs a few megabytes to load and to keep as Payroll.fig.bad

class SparseFile : public testing::TestWithParam<std::uint64_t> {};

TEST_P(SparseFile, LoadFailsAndTheCopyKeepsItsHoles) {
  struct statfs fileSystem {};
  if (::statfs("/dev/shm", &fileSystem) != 0 || fileSystem.f_type != 0x01021994) {
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  }
  std::string pattern = "/dev/shm/payroll-sparse-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const fs::path file = folder / "Payroll.fig";
  const std::uint64_t size = GetParam();
  // Two lines, then a hole, in which the gross text would run to the end of the file, with a
  // few bytes of data halfway.
  writeBytes(file, "20\r\n20\r\n");
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
  const std::string middle = "data halfway";
  const auto halfway = static_cast<off_t>(size / 2);
  {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::pwrite(fd, middle.data(), middle.size(), halfway),
              static_cast<ssize_t>(middle.size()));
    ::close(fd);
  }

  // A child starts with the memory of its parent resident: its peak counts from the
  // parent's, which is no lower.
  rusage parent{};
  ::getrusage(RUSAGE_SELF, &parent);
  const long before = parent.ru_maxrss;
  const pid_t child = ::fork();
  if (child == 0) {
    UnreadFile unread;
    RecordingReceiver receiver;
    const int load = failureCode([&] { readSettingsFile(file, receiver, unread); });
    if (load != FileTooLarge || receiver.calls.size() != 2) ::_exit(1);
    ::_exit(failureCode([&] { writeSettingsFile(file, NewItems, unread); }) == 0 ? 0 : 2);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  struct stat copy {};
  const fs::path bad = folder / "Payroll.fig.bad";
  const bool copied = ::stat(bad.c_str(), &copy) == 0;
  std::string head(8, '\0');
  std::string found(middle.size(), '\0');
  if (copied) {
    const int fd = ::open(bad.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::pread(fd, head.data(), head.size(), 0), 8);
    EXPECT_EQ(::pread(fd, found.data(), found.size(), halfway), static_cast<ssize_t>(found.size()));
    ::close(fd);
  }
  const std::string saved = readBytes(file);
  fs::remove_all(folder);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the load did not fail after two items; 2: no save";
  EXPECT_LT(usage.ru_maxrss - before, 32 * 1024) << "peak resident memory in KB above " << before;
  EXPECT_EQ(saved, NewContent);
  ASSERT_TRUE(copied);
  EXPECT_EQ(static_cast<std::uint64_t>(copy.st_size), size);
  EXPECT_EQ(head, "20\r\n20\r\n");
  EXPECT_EQ(found, middle);
  EXPECT_LE(copy.st_blocks * 512, 1024 * 1024) << "the copy wrote its holes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SparseFile,
                         testing::Values(std::uint64_t{1} << 30, std::uint64_t{1} << 40),
                         [](const testing::TestParamInfo<std::uint64_t>& row) {
                           return row.param == std::uint64_t{1} << 30 ? "1_GiB"s : "1_TiB"s;
                         });

}  // namespace
}  // namespace payroll::test
