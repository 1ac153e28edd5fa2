// Saves where the user's file must survive what stands around it: a folder the user may not
// add files to, a file the last load could not read whole, a symbolic link, the leftovers of
// a killed save, and a device or FIFO in place of the file. Every case checks the bytes of
// every file in the folder before and after.
//
// Permissions are tested for real: as root, the save runs in a child process that has given
// up root for the "nobody" account. Immutable folders come from a tmpfs in a mount namespace
// of this process's own, skipped where the machine does not allow one. The call table
// injects what the machine cannot produce, and shows which calls a load makes.

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings_test_support.hpp"

namespace payroll::test {
namespace {

using namespace std::string_literals;
using test::PrintTo;

const SettingsItems NewItems{111, 222, "1.00", "2.00", "3", 1, 2, "0.0"};
const std::string NewContent = settingsText(NewItems);
const std::string OldContent = "300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n";
// A bad number on line 1, then seven good lines: the load stops at once.
const std::string BadFirstLine = "abc\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n";
constexpr uid_t Nobody = 65534;

// Every file in a folder (links as "-> destination"), by name: the whole state a test
// compares before and after.
std::map<std::string, std::string> folderState(const fs::path& folder) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      state[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      state[name] = readBytes(entry.path());
    } else {
      state[name] = "(not a file)";
    }
  }
  return state;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs `action` as the "nobody" account and returns failureCode of it; as any other user
// runs it in this process. Root passes every permission check, so only an ordinary user
// shows what the permission bits do.
int asOrdinaryUser(const std::function<void()>& action) {
  if (::geteuid() != 0) return failureCode(action);
  return asUser(Nobody, action);
}

#define SKIP_UNLESS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user"

// Gives this process a mount namespace of its own, once; the reason when it cannot.
std::optional<std::string> privateMountNamespace() {
  static const std::optional<std::string> failure = []() -> std::optional<std::string> {
    if (::unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS): "s + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return "making / private: "s + std::strerror(errno);
    }
    return std::nullopt;
  }();
  return failure;
}

std::optional<std::string> setImmutable(const fs::path& path, bool immutable) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "opening "s + path.string() + ": " + std::strerror(errno);
  int flags = 0;
  int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
  if (result == 0) {
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    result = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  const int error = errno;
  ::close(fd);
  if (result != 0) return "changing the immutable flag: "s + std::strerror(error);
  return std::nullopt;
}

// Loads `file` and keeps what the load could not read; the IoError code of the load, or 0.
int loadNoting(const fs::path& file, UnreadFile& unread) {
  return failureCode([&] {
    RecordingReceiver receiver;
    readSettingsFile(file, receiver, unread);
  });
}

using SaveCase = SettingsTest;

// ---------------------------------------------------------------------------------------
// The one call table: the read-only refusal and the owner are decided through it

TEST_F(SaveCase, InjectedAccessRefusalKeepsTheFile) {
  writeBytes(file(), OldContent);
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  TrackedFileOps tracked;
  std::vector<std::string> asked;
  tracked.ops.access = [&asked](const char* path, int mode) {
    asked.push_back(fs::path(path).filename().string() + (mode == W_OK ? " W_OK" : " ?"));
    errno = EACCES;
    return -1;
  };
  EXPECT_EQ(failureCode([&] { writeWith(tracked.table(), file(), NewItems); }), 5);
  EXPECT_EQ(asked, std::vector<std::string>{"Payroll.fig W_OK"});
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", OldContent}}));
  EXPECT_EQ(tracked.opened, 0) << "the refusal comes before any file is opened";
}

// A user who does not own the file gives the new one the old owner.
TEST_F(SaveCase, InjectedOtherUserCopiesTheOwner) {
  writeBytes(file(), OldContent);
  struct stat old {};
  ASSERT_EQ(::stat(file().c_str(), &old), 0);
  TrackedFileOps tracked;
  tracked.ops.geteuid = [&old] { return old.st_uid + 1; };
  std::vector<std::pair<uid_t, gid_t>> owners;
  tracked.ops.fchown = [&owners](int, uid_t owner, gid_t group) {
    owners.emplace_back(owner, group);
    return 0;
  };
  writeWith(tracked.table(), file(), NewItems);
  EXPECT_EQ(owners, (std::vector<std::pair<uid_t, gid_t>>{{old.st_uid, old.st_gid}}));
  EXPECT_EQ(readBytes(file()), NewContent);
}

// ---------------------------------------------------------------------------------------
// A folder the user cannot add files to: the file is rewritten in place

struct FolderRow {
  std::string name;
  mode_t folderMode;
  mode_t fileMode;
  int code;    // of the save as the ordinary user
  bool saved;  // the file holds the new content afterwards
};

class FolderOfAnother : public SettingsTableTest<FolderRow> {};

// The folder and the file belong to root; the save runs as nobody.
TEST_P(FolderOfAnother, SavesInPlaceWhereTheFileMayBeWritten) {
  SKIP_UNLESS_ROOT();
  const FolderRow& row = GetParam();
  const fs::path file = this->file();
  writeBytes(file, OldContent);
  ASSERT_EQ(::chmod(file.c_str(), row.fileMode), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), row.folderMode), 0);

  const int code = asOrdinaryUser([&] { writeSettingsFile(file, NewItems); });
  ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);

  EXPECT_EQ(code, row.code);
  EXPECT_EQ(
      folderState(folder.path()),
      (std::map<std::string, std::string>{{"Payroll.fig", row.saved ? NewContent : OldContent}}));
  EXPECT_EQ(modeOf(file), row.fileMode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FolderOfAnother,
    testing::Values(FolderRow{"read_only_folder_writable_file", 0555, 0666, 0, true},
                    FolderRow{"root_folder_writable_file", 0755, 0666, 0, true},
                    // Anyone may add files, but not replace one of another owner.
                    FolderRow{"sticky_folder_writable_file", 01777, 0666, 0, true},
                    FolderRow{"read_only_folder_read_only_file", 0555, 0644, 5, false},
                    // Its old bytes could not be read to put them back after a failure.
                    FolderRow{"read_only_folder_write_only_file", 0555, 0622, 5, false}),
    RowName());

// An immutable folder stops root too; the file in it may still be rewritten.
TEST_F(SaveCase, ImmutableFolderIsSavedInPlace) {
  const fs::path mounted = folder.path() / "mnt";
  fs::create_directory(mounted);
  if (const auto failure = privateMountNamespace()) GTEST_SKIP() << *failure;
  if (::mount("tmpfs", mounted.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    GTEST_SKIP() << "mounting tmpfs: " << std::strerror(errno);
  }
  const fs::path file = mounted / "Payroll.fig";
  writeBytes(file, OldContent);
  if (const auto failure = setImmutable(mounted, true)) {
    ::umount2(mounted.c_str(), MNT_DETACH);
    GTEST_SKIP() << *failure;
  }
  const int code = failureCode([&] { writeSettingsFile(file, NewItems); });
  const auto state = folderState(mounted);
  setImmutable(mounted, false);
  ::umount2(mounted.c_str(), MNT_DETACH);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(state, (std::map<std::string, std::string>{{"Payroll.fig", NewContent}}));
}

enum class InPlaceStep { Truncate, Write, SecondWrite, Fsync, Close };

struct InPlaceRow {
  std::string name;
  InPlaceStep step;
  int errnoValue;
  int code;
  std::string message;
};

class InPlaceFault : public SettingsTableTest<InPlaceRow> {};

// The temporary file cannot be created (the folder refuses it), so the file is rewritten in
// place; one step of that fails, and the old bytes are written back.
TEST_P(InPlaceFault, OldBytesAreWrittenBack) {
  const InPlaceRow& row = GetParam();
  const fs::path file = this->file();
  writeBytes(file, OldContent);

  TrackedFileOps tracked;
  const detail::FileOps real = tracked.ops;
  bool injected = false;
  const auto fail = [&](InPlaceStep step) {
    if (step != row.step || injected) return false;
    injected = true;
    errno = row.errnoValue;
    return true;
  };
  std::set<int> rewritten;  // the descriptors the file is rewritten through
  tracked.ops.open = [real, &rewritten](const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
      errno = EACCES;
      return -1;
    }
    const int fd = real.open(path, flags, mode);
    if (fd >= 0 && (flags & O_ACCMODE) == O_RDWR) rewritten.insert(fd);
    return fd;
  };
  tracked.ops.ftruncate = [&, real](int fd, off_t length) {
    return fail(InPlaceStep::Truncate) ? -1 : real.ftruncate(fd, length);
  };
  int writes = 0;
  tracked.ops.write = [&, real](int fd, const void* buffer, std::size_t size) -> ssize_t {
    if (fail(++writes == 1 ? InPlaceStep::Write : InPlaceStep::SecondWrite)) return -1;
    return real.write(fd, buffer, std::min<std::size_t>(size, 5));
  };
  tracked.ops.fsync = [&, real](int fd) { return fail(InPlaceStep::Fsync) ? -1 : real.fsync(fd); };
  tracked.ops.close = [&, real](int fd) {
    const int result = real.close(fd);
    return rewritten.count(fd) != 0 && fail(InPlaceStep::Close) ? -1 : result;
  };

  try {
    writeWith(tracked.table(), file, NewItems);
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), row.code);
    EXPECT_EQ(error.what(), row.message);
  }
  EXPECT_TRUE(injected) << "the step was never reached";
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", OldContent}}));
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InPlaceFault,
    testing::Values(
        InPlaceRow{"truncate_fails", InPlaceStep::Truncate, EIO, 1005, "I/O error 1005"},
        InPlaceRow{"disk_full_at_first_write", InPlaceStep::Write, ENOSPC, 112, "I/O error 112"},
        InPlaceRow{"disk_full_after_part_written", InPlaceStep::SecondWrite, ENOSPC, 112,
                   "I/O error 112"},
        InPlaceRow{"flush_to_disk_fails", InPlaceStep::Fsync, EIO, 1005, "I/O error 1005"},
        InPlaceRow{"close_reports_full_disk", InPlaceStep::Close, ENOSPC, 112, "I/O error 112"}),
    RowName());

// A rename that the folder refuses (a sticky folder and a file of another owner) also falls
// back to the rewrite.
TEST_F(SaveCase, RefusedRenameSavesInPlace) {
  writeBytes(file(), OldContent);
  TrackedFileOps tracked;
  tracked.ops.rename = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  writeWith(tracked.table(), file(), NewItems);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", NewContent}}));
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

// ---------------------------------------------------------------------------------------
// Two saves of the same user that both rewrite the file in place run one after the other

// The folder takes no new file, as a folder of another user does: every save of the file in
// it is rewritten in place. Files elsewhere are created as usual.
detail::FileOps refusingNewFiles(detail::FileOps ops, const fs::path& folder) {
  ops.open = [open = ops.open, folder](const char* path, int flags, mode_t mode) {
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    if (creates && (fs::path(path) == folder || fs::path(path).parent_path() == folder)) {
      errno = EACCES;
      return -1;
    }
    return open(path, flags, mode);
  };
  return ops;
}

// The first save is held after it has written its shorter text over the old one and before
// it cuts the file to that text's length; the second save, with a longer text, runs then.
// Unordered, the second one's text would be cut to the first one's length.
TEST_F(SaveCase, SecondSaveInPlaceWaitsForTheFirst) {
  const SettingsItems shorter = NewItems;
  const SettingsItems longer{111, 222, "123456.78", "2.00", "3", 1, 2, "0.0"};
  const std::string old = settingsText({300, 400, "1234567.89", "-2500.00", "2", 1, 3, "0.0"});
  ASSERT_LT(settingsText(shorter).size(), settingsText(longer).size());
  ASSERT_LT(settingsText(longer).size(), old.size());
  writeBytes(file(), old);

  std::mutex mutex;
  std::condition_variable changed;
  bool secondRefused = false;  // the second save met a lock that a save holds
  bool secondDone = false;
  int secondCode = -1;
  detail::FileOps second = refusingNewFiles(detail::systemFileOps(), folder.path());
  second.flock = [&, flock = second.flock](int fd, int operation) {
    const int result = flock(fd, operation);
    struct stat info {};
    if (result != 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      const std::lock_guard<std::mutex> lock(mutex);
      secondRefused = true;
      changed.notify_all();
    }
    return result;
  };

  std::thread secondSave;
  TrackedFileOps first;
  first.ops = refusingNewFiles(first.ops, folder.path());
  first.ops.ftruncate = [&, ftruncate = first.ops.ftruncate](int fd, off_t length) {
    if (!secondSave.joinable()) {
      EXPECT_EQ(readBytes(file()).substr(0, settingsText(shorter).size()), settingsText(shorter));
      secondSave = std::thread([&] {
        const int code = failureCode([&] { writeWith(second, file(), longer); });
        const std::lock_guard<std::mutex> lock(mutex);
        secondCode = code;
        secondDone = true;
        changed.notify_all();
      });
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return secondRefused || secondDone; });
    }
    return ftruncate(fd, length);
  };
  const int firstCode = failureCode([&] { writeWith(first.table(), file(), shorter); });
  ASSERT_TRUE(secondSave.joinable()) << "the first save never cut the file";
  secondSave.join();

  EXPECT_EQ(firstCode, 0);
  EXPECT_EQ(secondCode, 0);
  EXPECT_TRUE(secondRefused) << "the second save ran while the first one held the file";
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", settingsText(longer)}}));
  EXPECT_TRUE(first.openDescriptors.empty());
}

// ---------------------------------------------------------------------------------------
// A file the load could not read whole is kept as Payroll.fig.bad before it is replaced

TEST_F(SaveCase, FileWithABadNumberIsKeptOnce) {
  writeBytes(file(), BadFirstLine);
  ASSERT_EQ(::chmod(file().c_str(), 0640), 0);
  writeBytes(bad(), "an older copy");
  UnreadFile unread;
  EXPECT_EQ(loadNoting(file(), unread), 106);
  EXPECT_FALSE(unread.empty());

  writeSettingsFile(file(), NewItems, unread);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", NewContent},
                                                {"Payroll.fig.bad", BadFirstLine}}));
  EXPECT_EQ(modeOf(bad()), 0640u);
  EXPECT_TRUE(unread.empty());

  // The next save replaces the file it wrote itself, which needs no copy.
  const SettingsItems later{1, 2, "3", "4", "5", 0, 0, "6.2"};
  writeSettingsFile(file(), later, unread);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", settingsText(later)},
                                                {"Payroll.fig.bad", BadFirstLine}}));
}

TEST_F(SaveCase, FileThatLoadedFullyIsNeverCopied) {
  writeBytes(file(), OldContent);
  UnreadFile unread;
  unread.set(1, 2);  // left from an earlier load: a full load clears it
  EXPECT_EQ(loadNoting(file(), unread), 0);
  EXPECT_TRUE(unread.empty());
  writeSettingsFile(file(), NewItems, unread);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", NewContent}}));
}

// Another program replaced the file after the failed load: the file now replaced is not the
// one that failed, and is not copied.
TEST_F(SaveCase, FileReplacedSinceTheLoadIsNotCopied) {
  writeBytes(file(), BadFirstLine);
  UnreadFile unread;
  EXPECT_EQ(loadNoting(file(), unread), 106);
  const fs::path other = folder.path() / "other";
  writeBytes(other, OldContent);
  fs::rename(other, file());
  writeSettingsFile(file(), NewItems, unread);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", NewContent}}));
}

// A file the user may write but not read fails to load; its bytes are kept all the same.
TEST_F(SaveCase, UnreadableFileIsKept) {
  SKIP_UNLESS_ROOT();
  writeBytes(file(), OldContent);
  ASSERT_EQ(::chown(file().c_str(), Nobody, Nobody), 0);
  ASSERT_EQ(::chmod(file().c_str(), 0200), 0);
  ASSERT_EQ(::chown(folder.path().c_str(), Nobody, Nobody), 0);

  const int code = asOrdinaryUser([&] {
    UnreadFile unread;
    if (loadNoting(file(), unread) != 5) throw IoError(201, "the load did not fail as denied");
    writeSettingsFile(file(), NewItems, unread);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", NewContent},
                                                {"Payroll.fig.bad", OldContent}}));
  EXPECT_EQ(modeOf(bad()), 0200u);
}

// Where no copy can be made, the file is not replaced: what the load did not apply would
// otherwise be lost.
TEST_F(SaveCase, NoCopyNoSave) {
  SKIP_UNLESS_ROOT();
  writeBytes(file(), BadFirstLine);
  ASSERT_EQ(::chmod(file().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
  const int code = asOrdinaryUser([&] {
    UnreadFile unread;
    if (loadNoting(file(), unread) != 106) throw IoError(201, "the load did not fail");
    writeSettingsFile(file(), NewItems, unread);
  });
  ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", BadFirstLine}}));
}

// ---------------------------------------------------------------------------------------
// Symbolic links

class SymbolicLink : public SettingsTest {
 protected:
  void SetUp() override {
    fs::create_directory(synced());
    writeBytes(target(), OldContent);
    ASSERT_EQ(::chmod(target().c_str(), 0640), 0);
  }
  fs::path link() const { return folder.path() / "Payroll.fig"; }
  fs::path synced() const { return folder.path() / "synced"; }
  fs::path target() const { return synced() / "payroll.txt"; }
};

TEST_F(SymbolicLink, TargetIsReplacedAndTheLinkStays) {
  for (const std::string& destination : {target().string(), "synced/payroll.txt"s}) {
    SCOPED_TRACE(destination);
    fs::remove(link());
    fs::create_symlink(destination, link());
    writeSettingsFile(link(), NewItems);
    EXPECT_EQ(folderState(folder.path()),
              (std::map<std::string, std::string>{{"Payroll.fig", "-> " + destination},
                                                  {"synced", "(not a file)"}}));
    EXPECT_EQ(folderState(synced()),
              (std::map<std::string, std::string>{{"payroll.txt", NewContent}}));
    EXPECT_EQ(modeOf(target()), 0640u);
    writeBytes(target(), OldContent);
  }
}

TEST_F(SymbolicLink, ChainOfLinksIsFollowedToTheEnd) {
  fs::create_symlink("payroll.txt", synced() / "current");
  fs::create_symlink("synced/current", link());
  writeSettingsFile(link(), NewItems);
  EXPECT_EQ(folderState(synced()),
            (std::map<std::string, std::string>{{"current", "-> payroll.txt"},
                                                {"payroll.txt", NewContent}}));
  EXPECT_EQ(fs::read_symlink(link()), "synced/current");
}

// In a folder others may write, a link that is not the user's, or that leads into a folder
// that is not the user's, is replaced itself and its target left alone.
TEST_F(SymbolicLink, LinkOrFolderOfAnotherIsNotFollowed) {
  SKIP_UNLESS_ROOT();
  for (const bool linkOfAnother : {true, false}) {
    SCOPED_TRACE(linkOfAnother ? "link of another" : "folder of another");
    fs::remove(link());
    fs::create_symlink(target(), link());
    if (linkOfAnother) {
      ASSERT_EQ(::lchown(link().c_str(), 1234, 1234), 0);
      ASSERT_EQ(::chown(synced().c_str(), 0, 0), 0);
    } else {
      ASSERT_EQ(::chown(synced().c_str(), 1234, 1234), 0);
    }
    writeSettingsFile(link(), NewItems);
    EXPECT_EQ(folderState(folder.path()),
              (std::map<std::string, std::string>{{"Payroll.fig", NewContent},
                                                  {"synced", "(not a file)"}}));
    EXPECT_EQ(folderState(synced()),
              (std::map<std::string, std::string>{{"payroll.txt", OldContent}}));
  }
}

// A dangling link, or one to a device or a folder, is replaced by the file as before.
TEST_F(SymbolicLink, LinkToNoRegularFileIsReplaced) {
  for (const std::string& destination : {"synced/missing"s, "/dev/null"s, "synced"s}) {
    SCOPED_TRACE(destination);
    fs::remove(link());
    fs::create_symlink(destination, link());
    writeSettingsFile(link(), NewItems);
    EXPECT_FALSE(fs::is_symlink(link()));
    EXPECT_EQ(readBytes(link()), NewContent);
    EXPECT_EQ(folderState(synced()),
              (std::map<std::string, std::string>{{"payroll.txt", OldContent}}));
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// ---------------------------------------------------------------------------------------
// Temporary files left by killed saves

const std::vector<std::string> Leftovers = {"Payroll.fig.saving-aB3xY9",
                                            "Payroll.fig.saving-000000"};
// Names a save never gives its temporary files; they are not the save's to remove.
const std::map<std::string, std::string> Others = {{"Payroll.fig.bad", "bad"},
                                                   {"Payroll.fig.backup", "a user's copy"},
                                                   {"Payroll.fig.aB3xY9", "six"},
                                                   {"Payroll.fig.saving-aB3xY", "five"},
                                                   {"Payroll.fig.saving-aB3xY9z", "seven"},
                                                   {"Payroll.fig.saving-aB3x_9", "not a digit"},
                                                   {"payroll.fig.saving-aB3xY9", "lower case"}};

TEST_F(SaveCase, LeftoversAreRemovedAndNothingElse) {
  writeBytes(file(), OldContent);
  for (const std::string& name : Leftovers) writeBytes(folder.path() / name, "left");
  for (const auto& [name, bytes] : Others) writeBytes(folder.path() / name, bytes);

  writeSettingsFile(file(), NewItems);

  std::map<std::string, std::string> expected = Others;
  expected["Payroll.fig"] = NewContent;
  EXPECT_EQ(folderState(folder.path()), expected);
}

// Another instance's save has its temporary file named while it holds the folder's shared
// lock; that file is not removed.
TEST_F(SaveCase, SaveInProgressElsewhereIsLeftAlone) {
  writeBytes(file(), OldContent);
  const fs::path inProgress = folder.path() / "Payroll.fig.saving-Zz9Zz9";
  writeBytes(inProgress, "another save");
  const int other = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_SH), 0);

  writeSettingsFile(file(), NewItems);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", NewContent},
                                                {"Payroll.fig.saving-Zz9Zz9", "another save"}}));

  // Once that save is over, the next one removes what it left.
  ::close(other);
  writeSettingsFile(file(), NewItems);
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", NewContent}}));
}

// Where the file system has no unnamed files the temporary file is named from its creation;
// a second save that starts while the first is writing leaves that file alone, and both
// complete.
TEST_F(SaveCase, NamedTemporaryOfASaveInProgressIsLeftAlone) {
  writeBytes(file(), OldContent);
  TrackedFileOps tracked;
  const detail::FileOps real = tracked.ops;
  tracked.ops.open = [real](const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return real.open(path, flags, mode);
  };
  std::set<std::string> seenDuring;
  tracked.ops.fsync = [&, real](int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && seenDuring.empty()) {
      seenDuring = entries(folder.path());
      writeSettingsFile(file(), SettingsItems{});  // the other instance, on the real calls
    }
    return real.fsync(fd);
  };
  writeWith(tracked.table(), file(), NewItems);
  EXPECT_EQ(seenDuring.size(), 2u) << "the first save's temporary file had a name";
  EXPECT_EQ(folderState(folder.path()),
            (std::map<std::string, std::string>{{"Payroll.fig", NewContent}}));
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

// An unnamed temporary file has a name only between its link and the rename; a save killed
// while it writes leaves nothing.
TEST_F(SaveCase, UnnamedTemporaryHasNoNameWhileItIsWritten) {
  TrackedFileOps tracked;
  std::set<std::string> seenDuring;
  bool unnamed = false;
  tracked.ops.open = [&unnamed, open = tracked.ops.open](const char* path, int flags, mode_t mode) {
    const int fd = open(path, flags, mode);
    if (fd >= 0 && (flags & O_TMPFILE) == O_TMPFILE) unnamed = true;
    return fd;
  };
  tracked.ops.write = [&, write = tracked.ops.write](int fd, const void* buffer, std::size_t size) {
    seenDuring = entries(folder.path());
    return write(fd, buffer, size);
  };
  writeWith(tracked.table(), file(), NewItems);
  if (!unnamed) GTEST_SKIP() << "this file system has no unnamed files";
  EXPECT_TRUE(seenDuring.empty());
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
}

// ---------------------------------------------------------------------------------------
// A device or FIFO in place of the file is never opened, for a load or for a save

// The opens a load or a save makes, by path and flags.
struct OpenLog {
  std::vector<std::pair<std::string, int>> opens;
  detail::FileOps table() {
    tracked.ops.open = [this, open = tracked.ops.open](const char* path, int flags, mode_t mode) {
      opens.emplace_back(path, flags);
      return open(path, flags, mode);
    };
    return tracked.table();
  }
  TrackedFileOps tracked;
};

TEST_F(SaveCase, DeviceOrFifoIsNeverOpenedToBeRead) {
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& other : {fs::path("/dev/zero"), fs::path("/dev/null"), fifo}) {
    SCOPED_TRACE(other.string());
    fs::remove(file());
    fs::create_symlink(other, file());
    OpenLog log;
    RecordingReceiver receiver;
    // A FIFO opened for reading would wait for a writer here.
    EXPECT_FALSE(readWith(log.table(), file(), receiver));
    EXPECT_TRUE(receiver.calls.empty());
    ASSERT_EQ(log.opens.size(), 1u);
    EXPECT_EQ(log.opens[0].first, file().string());
    EXPECT_EQ(log.opens[0].second & O_PATH, O_PATH) << "opened for more than its type";
    EXPECT_TRUE(log.tracked.openDescriptors.empty());

    // The save replaces the link by a file and opens nothing but the folder and its own
    // temporary file.
    OpenLog saveLog;
    writeWith(saveLog.table(), file(), NewItems);
    for (const auto& [path, flags] : saveLog.opens) {
      EXPECT_EQ(path, folder.path().string()) << "opened " << path;
      EXPECT_NE(flags & O_DIRECTORY, 0) << path;
    }
    EXPECT_EQ(readBytes(file()), NewContent);
    EXPECT_TRUE(saveLog.tracked.openDescriptors.empty());
  }
  EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"Payroll.fig", "fifo"}));
}

// A regular file is opened for reading through the descriptor whose type was checked.
TEST_F(SaveCase, RegularFileIsReadThroughTheCheckedDescriptor) {
  writeBytes(file(), OldContent);
  OpenLog log;
  RecordingReceiver receiver;
  ASSERT_TRUE(readWith(log.table(), file(), receiver));
  ASSERT_EQ(log.opens.size(), 2u);
  EXPECT_EQ(log.opens[0].first, file().string());
  EXPECT_EQ(log.opens[0].second & O_PATH, O_PATH);
  EXPECT_EQ(log.opens[1].first.rfind("/proc/self/fd/", 0), 0u) << log.opens[1].first;
  EXPECT_EQ(log.opens[1].second & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(receiver.calls.size(), 8u);
  EXPECT_TRUE(log.tracked.openDescriptors.empty());
}

}  // namespace
}  // namespace payroll::test
