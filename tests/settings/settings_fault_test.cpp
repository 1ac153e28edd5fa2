// Failing loads and saves. A failed save leaves the previous file byte for byte as it was and
// no temporary file behind, and reports the code and message the window shows.
//
// The real faults come from file systems mounted for the test: a read-only one, a folder
// marked immutable (neither is stopped by root's bypass of permission bits) and a full one.
// They run in a mount namespace of this test process's own, so nothing is seen outside it
// and nothing outlives it. Where the machine does not allow mounting they skip, and the
// injected faults below, which fail single calls through the file operation table, cover
// the same paths on every machine. Permission bits are tested for real too, as root from a
// child process that has given up root.

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "settings_test_support.hpp"

namespace payroll::test {
namespace {

using test::PrintTo;

using namespace std::string_literals;

const std::string OldContent = "300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n";
// Longer than OldContent, so that a full disk cannot take it in the old file's own blocks
// either: a save of it that meets one fails.
const SettingsItems NewItems{111, 222, "1234.56", "2.00", "3", 1, 2, "0.0"};
// One byte shorter than OldContent: a full disk still takes it in the old file's blocks.
const SettingsItems ShortItems{111, 222, "1.00", "2.00", "3", 1, 2, "0.0"};

// Every name in the folder that a save's temporary file would have.
std::set<std::string> temporaryFiles(const fs::path& folder) {
  std::set<std::string> found;
  for (const std::string& name : entries(folder)) {
    if (name.rfind("Payroll.fig.", 0) == 0) found.insert(name);
  }
  return found;
}

// ---------------------------------------------------------------------------------------
// Messages and codes

struct CodeRow {
  std::string name;
  int errnoValue;
  int code;
  std::string message;
};

class ErrorCode : public testing::TestWithParam<CodeRow> {};

TEST_P(ErrorCode, MapsErrnoToCodeAndMessage) {
  const CodeRow& row = GetParam();
  const int code = detail::ioErrorCode(row.errnoValue);
  EXPECT_EQ(code, row.code);
  EXPECT_EQ(IoError(code).what(), row.message);
}

INSTANTIATE_TEST_SUITE_P(Errnos, ErrorCode,
                         testing::Values(CodeRow{"access", EACCES, 5, "File access denied"},
                                         CodeRow{"not_permitted", EPERM, 5, "File access denied"},
                                         CodeRow{"read_only_file_system", EROFS, 5,
                                                 "File access denied"},
                                         CodeRow{"is_a_folder", EISDIR, 5, "File access denied"},
                                         CodeRow{"disk_full", ENOSPC, 112, "I/O error 112"},
                                         CodeRow{"quota", EDQUOT, 112, "I/O error 112"},
                                         CodeRow{"not_found", ENOENT, 2, "I/O error 2"},
                                         CodeRow{"not_a_folder", ENOTDIR, 3, "I/O error 3"},
                                         CodeRow{"io", EIO, 1005, "I/O error 1005"},
                                         // Would be 106, "Invalid numeric input", if offset by 100.
                                         CodeRow{"no_such_device", ENXIO, 1006, "I/O error 1006"}),
                         RowName());

// ---------------------------------------------------------------------------------------
// Real faults

// Gives this process a mount namespace of its own, once; the reason when it cannot.
std::optional<std::string> privateMountNamespace() {
  static const std::optional<std::string> failure = []() -> std::optional<std::string> {
    if (::unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS): "s + std::strerror(errno);
    // Private, so that no mount of ours propagates back to the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return "making / private: "s + std::strerror(errno);
    }
    return std::nullopt;
  }();
  return failure;
}

// A tmpfs mounted on a folder for the life of the object.
class Tmpfs {
 public:
  Tmpfs(const fs::path& at, const std::string& options) : at_(at) {
    fs::create_directory(at_);
    if (const auto failure = privateMountNamespace()) {
      failure_ = *failure;
    } else if (::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      failure_ = "mounting tmpfs: "s + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  ~Tmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  const std::string& failure() const { return failure_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string failure_;
};

struct RealFaultRow {
  std::string name;
  std::string options;  // of the tmpfs
  // Turns the mounted folder, already holding the old Payroll.fig, into the faulty one;
  // returns why it cannot when the machine does not allow it.
  std::function<std::optional<std::string>(const fs::path& folder)> spoil;
  int code;
  std::string message;
};

// Sets the immutable flag of a file or folder; why it cannot when the machine does not allow
// it.
std::optional<std::string> markImmutable(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "opening "s + path.string() + ": " + std::strerror(errno);
  int flags = 0;
  int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
  if (result == 0) {
    flags |= FS_IMMUTABLE_FL;
    result = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  const int error = errno;
  ::close(fd);
  if (result != 0) return "marking immutable: "s + std::strerror(error);
  return std::nullopt;
}

// Fills the file system of `folder` with a file named "filler"; why it cannot when it cannot.
std::optional<std::string> fillUp(const fs::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "creating the filler: "s + std::strerror(errno);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  const int error = errno;
  ::close(fd);
  if (error != ENOSPC) return "filling: "s + std::strerror(error);
  return std::nullopt;
}

// The tmpfs goes with everything on it, an immutable folder included, when the test ends.
class RealFault : public SettingsTableTest<RealFaultRow> {
 protected:
  fs::path mounted() const { return folder.path() / "mnt"; }
};

TEST_P(RealFault, SaveFailsAndKeepsTheOldFile) {
  const RealFaultRow& row = GetParam();
  const Tmpfs tmpfs(mounted(), row.options);
  if (!tmpfs.failure().empty()) GTEST_SKIP() << "cannot mount here: " << tmpfs.failure();
  const fs::path file = mounted() / "Payroll.fig";
  writeBytes(file, OldContent);
  if (const auto failure = row.spoil(mounted())) GTEST_SKIP() << *failure;
  const std::set<std::string> before = entries(mounted());

  expectIoError([&] { writeSettingsFile(file, NewItems); }, row.code, row.message);

  EXPECT_EQ(readBytes(file), OldContent);
  EXPECT_TRUE(temporaryFiles(mounted()).empty());
  EXPECT_EQ(entries(mounted()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Mounted, RealFault,
    testing::Values(RealFaultRow{"read_only_file_system", "size=64k",
                                 [](const fs::path& folder) -> std::optional<std::string> {
                                   if (::mount("tmpfs", folder.c_str(), "tmpfs",
                                               MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                                               "size=64k") != 0) {
                                     return "remounting read-only: "s + std::strerror(errno);
                                   }
                                   return std::nullopt;
                                 },
                                 5, "File access denied"},
                    // The folder alone would still let the file be rewritten in place.
                    RealFaultRow{"immutable_folder_and_file", "size=64k",
                                 [](const fs::path& folder) -> std::optional<std::string> {
                                   for (const fs::path& path : {folder / "Payroll.fig", folder}) {
                                     if (const auto failure = markImmutable(path)) return failure;
                                   }
                                   return std::nullopt;
                                 },
                                 5, "File access denied"},
                    // One page of space: after the old file, a filler takes whatever is left.
                    RealFaultRow{"full_disk", "size=8k", fillUp, 112, "I/O error 112"}),
    RowName());

class FullDisk : public SettingsTest {
 protected:
  fs::path mounted() const { return folder.path() / "mnt"; }
};

// The old file keeps its page on a full tmpfs: a new text no longer than it is written into
// that page, in place, and nothing else is left.
TEST_F(FullDisk, NewTextThatFitsGoesIntoTheOldFile) {
  const Tmpfs tmpfs(mounted(), "size=8k");
  if (!tmpfs.failure().empty()) GTEST_SKIP() << "cannot mount here: " << tmpfs.failure();
  const fs::path file = mounted() / "Payroll.fig";
  writeBytes(file, OldContent);
  if (const auto failure = fillUp(mounted())) GTEST_SKIP() << *failure;
  ASSERT_LE(settingsText(ShortItems).size(), OldContent.size());

  writeSettingsFile(file, ShortItems);

  EXPECT_EQ(readBytes(file), settingsText(ShortItems));
  EXPECT_EQ(entries(mounted()), (std::set<std::string>{"Payroll.fig", "filler"}));
}

using FolderNamedLikeTheFile = SettingsTest;

// A folder standing where the file should be cannot be replaced by a file.
TEST_F(FolderNamedLikeTheFile, SaveFailsAndLeavesTheFolder) {
  const fs::path file = this->file();
  fs::create_directory(file);
  writeBytes(file / "inside", "kept");

  expectIoError([&] { writeSettingsFile(file, NewItems); }, 5, "File access denied");

  ASSERT_TRUE(fs::is_directory(file));
  EXPECT_EQ(readBytes(file / "inside"), "kept");
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
}

// The code of the IoError that saving to `file` throws, 0 when the save succeeds, 255 for any
// other exception. Root passes every permission check, so as root the save runs in a child
// process that has given up root for the "nobody" account, for which the bits do count.
int saveFailureCode(const fs::path& file) {
  const auto save = [&file] {
    try {
      writeSettingsFile(file, NewItems);
      return 0;
    } catch (const IoError& error) {
      return error.code();
    } catch (...) {
      return 255;
    }
  };
  if (::geteuid() != 0) return save();
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      ::_exit(254);
    }
    ::_exit(save());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using UnwritableFolder = SettingsTest;

TEST_F(UnwritableFolder, PermissionBitsDenyTheSave) {
  const fs::path file = this->file();
  writeBytes(file, OldContent);
  fs::permissions(folder.path(), fs::perms(0555));
  const int code = saveFailureCode(file);
  fs::permissions(folder.path(), fs::perms(0700));

  EXPECT_EQ(code, 5);
  EXPECT_EQ(IoError(code).what(), "File access denied"s);
  EXPECT_EQ(readBytes(file), OldContent);
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
}

using MissingFolder = SettingsTest;

TEST_F(MissingFolder, SaveReportsTheFailedCreate) {
  expectIoError([&] { writeSettingsFile(folder.path() / "gone" / "Payroll.fig", NewItems); }, 2,
                "I/O error 2");
  EXPECT_TRUE(entries(folder.path()).empty());
}

// ---------------------------------------------------------------------------------------
// Injected save faults: one step fails as the file system would make it fail

enum class Step { Create, Write, SecondWrite, Fchmod, Fsync, Close, Rename };

struct InjectedRow {
  std::string name;
  Step step;
  int errnoValue;
  int code;
  std::string message;
};

class InjectedSaveFault : public SettingsTableTest<InjectedRow> {};

// One step of a save fails once with errnoValue, as the file system would make it fail.
// Writes go five bytes at a time, so that a failing later write meets a partly written
// file; failingWrite is a further write call (counted from 1) that meets a full disk too, 0
// for none. Installed into the tracked calls, which it must outlive.
struct StepFault {
  Step step;
  int errnoValue;
  int failingWrite = 0;
  bool injected = false;
  int writes = 0;

  StepFault(Step failingStep, int error, int laterWrite = 0)
      : step(failingStep), errnoValue(error), failingWrite(laterWrite) {}
  StepFault(const StepFault&) = delete;
  StepFault& operator=(const StepFault&) = delete;

  bool fail(Step at) {
    if (at != step || injected) return false;
    injected = true;
    errno = errnoValue;
    return true;
  }

  void install(TrackedFileOps& tracked) {
    const detail::FileOps real = tracked.ops;
    tracked.ops.open = [this, real](const char* path, int flags, mode_t mode) {
      const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
      if (creates && fail(Step::Create)) return -1;
      return real.open(path, flags, mode);
    };
    tracked.ops.write = [this, real](int fd, const void* buffer, std::size_t size) -> ssize_t {
      ++writes;
      if (fail(writes == 1 ? Step::Write : Step::SecondWrite)) return -1;
      if (writes == failingWrite) {
        errno = ENOSPC;
        return -1;
      }
      return real.write(fd, buffer, std::min<std::size_t>(size, 5));
    };
    tracked.ops.fchmod = [this, real](int fd, mode_t mode) {
      return fail(Step::Fchmod) ? -1 : real.fchmod(fd, mode);
    };
    tracked.ops.fsync = [this, real](int fd) { return fail(Step::Fsync) ? -1 : real.fsync(fd); };
    tracked.ops.close = [this, real](int fd) {
      // The descriptor is closed even when close reports an error, as on Linux.
      const int result = real.close(fd);
      return fail(Step::Close) ? -1 : result;
    };
    tracked.ops.rename = [this, real](const char* from, const char* to) {
      return fail(Step::Rename) ? -1 : real.rename(from, to);
    };
  }
};

TEST_P(InjectedSaveFault, SaveFailsAndKeepsTheOldFile) {
  const InjectedRow& row = GetParam();
  const fs::path file = this->file();
  writeBytes(file, OldContent);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_GT(settingsText(NewItems).size(), OldContent.size())
      << "a full disk would take it";  // a mode to copy, so that fchmod is called

  TrackedFileOps tracked;
  StepFault fault(row.step, row.errnoValue);
  fault.install(tracked);

  expectIoError([&] { writeWith(tracked.table(), file, NewItems); }, row.code, row.message);

  EXPECT_TRUE(fault.injected) << "the step was never reached";
  EXPECT_EQ(readBytes(file), OldContent);
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InjectedSaveFault,
    testing::Values(
        InjectedRow{"create_on_read_only_file_system", Step::Create, EROFS, 5,
                    "File access denied"},
        InjectedRow{"create_with_no_inode_left", Step::Create, ENOSPC, 112, "I/O error 112"},
        InjectedRow{"disk_full_at_first_write", Step::Write, ENOSPC, 112, "I/O error 112"},
        InjectedRow{"disk_full_after_part_written", Step::SecondWrite, ENOSPC, 112,
                    "I/O error 112"},
        InjectedRow{"quota_exceeded", Step::SecondWrite, EDQUOT, 112, "I/O error 112"},
        InjectedRow{"permissions_cannot_be_copied", Step::Fchmod, EPERM, 5, "File access denied"},
        InjectedRow{"flush_to_disk_fails", Step::Fsync, EIO, 1005, "I/O error 1005"},
        InjectedRow{"close_reports_full_disk", Step::Close, ENOSPC, 112, "I/O error 112"},
        InjectedRow{"rename_onto_a_folder", Step::Rename, EISDIR, 5, "File access denied"},
        InjectedRow{"rename_fails_otherwise", Step::Rename, EXDEV, 1018, "I/O error 1018"}),
    RowName());

// ---------------------------------------------------------------------------------------
// Injected full disk: the temporary file meets it, and a new text no longer than the old
// file is written into the old file's blocks instead

struct FullDiskRow {
  std::string name;
  Step step;  // the step of the temporary file that meets the full disk
  int errnoValue;
  SettingsItems items;    // what is saved
  int laterFailingWrite;  // this write call (counted from 1) fails too; 0 for none
  int code;               // of the save; 0 when saved
};

class InjectedFullDisk : public SettingsTableTest<FullDiskRow> {};

TEST_P(InjectedFullDisk, SavesInPlaceWhereTheNewTextFits) {
  const FullDiskRow& row = GetParam();
  const fs::path file = this->file();
  writeBytes(file, OldContent);

  TrackedFileOps tracked;
  StepFault fault(row.step, row.errnoValue, row.laterFailingWrite);
  fault.install(tracked);

  const int code = failureCode([&] { writeWith(tracked.table(), file, row.items); });

  EXPECT_TRUE(fault.injected) << "the step was never reached";
  EXPECT_EQ(code, row.code);
  EXPECT_EQ(readBytes(file), row.code == 0 ? settingsText(row.items) : OldContent);
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

// Texts of the old file's length and one byte more.
const SettingsItems AsLongAsTheOld{111, 222, "1.000", "2.00", "3", 1, 2, "0.0"};
const SettingsItems OneByteLonger{111, 222, "1.0000", "2.00", "3", 1, 2, "0.0"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, InjectedFullDisk, testing::Values(
    FullDiskRow{"create_with_no_inode_left", Step::Create, ENOSPC, ShortItems, 0, 0},
    FullDiskRow{"disk_full_at_first_write", Step::Write, ENOSPC, ShortItems, 0, 0},
    FullDiskRow{"quota_exceeded_after_part_written", Step::SecondWrite, EDQUOT, ShortItems, 0, 0},
    FullDiskRow{"flush_reports_full_disk", Step::Fsync, ENOSPC, ShortItems, 0, 0},
    FullDiskRow{"close_reports_full_disk", Step::Close, ENOSPC, ShortItems, 0, 0},
    FullDiskRow{"new_text_as_long_as_the_old_file", Step::Write, ENOSPC, AsLongAsTheOld, 0, 0},
    FullDiskRow{"new_text_longer_than_the_old_file", Step::Write, ENOSPC, OneByteLonger, 0, 112},
    // The rewrite has written five bytes when it meets the full disk too (a file system that
    // writes to new blocks): the old bytes are written back.
    FullDiskRow{"rewrite_meets_it_too", Step::Write, ENOSPC, ShortItems, 3, 112}), RowName());
// clang-format on

// ---------------------------------------------------------------------------------------
// Injected load faults: the open's own error is reported, and what was read stays delivered

using InjectedLoadFault = SettingsTest;

TEST_F(InjectedLoadFault, OpenReportsItsOwnError) {
  const fs::path file = this->file();
  writeBytes(file, OldContent);
  for (const auto& [errnoValue, code, message] :
       {std::tuple{EACCES, 5, "File access denied"}, std::tuple{EIO, 1005, "I/O error 1005"}}) {
    SCOPED_TRACE(message);
    TrackedFileOps tracked;
    tracked.ops.open = [errnoValue = errnoValue](const char*, int, mode_t) {
      errno = errnoValue;
      return -1;
    };
    RecordingReceiver receiver;
    expectIoError([&] { readWith(tracked.table(), file, receiver); }, code, message);
    EXPECT_TRUE(receiver.calls.empty());
  }
}

TEST_F(InjectedLoadFault, ReadErrorKeepsTheItemsBefore) {
  const fs::path file = this->file();
  writeBytes(file, OldContent);
  TrackedFileOps tracked;
  int reads = 0;
  // The first read returns the two number lines only, the next one fails.
  tracked.ops.read = [&reads, read = tracked.ops.read](int fd, void* buffer,
                                                       std::size_t size) -> ssize_t {
    if (++reads > 1) {
      errno = EIO;
      return -1;
    }
    return read(fd, buffer, std::min<std::size_t>(size, std::strlen("300\r\n400\r\n")));
  };
  RecordingReceiver receiver;
  expectIoError([&] { readWith(tracked.table(), file, receiver); }, 1005, "I/O error 1005");
  EXPECT_EQ(receiver.calls, (std::vector<std::string>{"top 300", "left 400"}));
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

}  // namespace
}  // namespace payroll::test
