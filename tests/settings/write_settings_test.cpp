// Saving Payroll.fig: the exact text, what reads back, the permissions kept, and a save
// that replaces the file rather than rewriting it in place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings_test_support.hpp"

namespace payroll::test {
namespace {

using test::PrintTo;

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------
// The text of the file

struct TextRow {
  // Label of the row, handed with the row to RowName() given to the instantiation.
  std::string name;
  SettingsItems items;
  std::string text;
};

class SettingsText : public testing::TestWithParam<TextRow> {};

// settingsText gives one CRLF-ended line per item, in the items' order: integers in decimal, texts
// byte for byte.
TEST_P(SettingsText, IsTheEightLines) {
  EXPECT_EQ(settingsText(GetParam().items), GetParam().text);
}

// Start values are 20, 20, "0.00", "0.00", "1", 0, 0, "6.2". A text is cut at its first CR or LF,
// so "500\n25" saves as "500", "1\r\n2" as "1" and "\r6.2" as an empty line; the count of lines
// stays eight.
INSTANTIATE_TEST_SUITE_P(
    Items, SettingsText,
    testing::Values(TextRow{"start_values", SettingsItems{},
                            "20\r\n20\r\n0.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n"},
                    TextRow{"example",
                            {300, 400, "750.00", "-25", "2", 1, 3, "0.0"},
                            "300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n"},
                    TextRow{"negative_and_extreme_integers",
                            {-5, INT32_MIN, "", "", "", INT32_MAX, -1, ""},
                            "-5\r\n-2147483648\r\n\r\n\r\n\r\n2147483647\r\n-1\r\n\r\n"},
                    TextRow{"texts_byte_for_byte",
                            {0, 0, " 7,50 ", "\t", "\xA3\x1A", 0, 0, "0"},
                            "0\r\n0\r\n 7,50 \r\n\t\r\n\xA3\x1A\r\n0\r\n0\r\n0\r\n"},
                    // A pasted spreadsheet cell ends in a line feed; no item takes a line break.
                    TextRow{"texts_end_at_a_line_break",
                            {20, 20, "500\n", "500\n25", "1\r\n2", 0, 0, "\r6.2"},
                            "20\r\n20\r\n500\r\n500\r\n1\r\n0\r\n0\r\n\r\n"}),
    RowName());

// ---------------------------------------------------------------------------------------
// Saving

using Save = SettingsTest;

// Besides matching settingsText byte for byte, the folder must hold only Payroll.fig, so no
// temporary file may be left behind.
TEST_F(Save, WritesExactlyTheTextAndLeavesNoOtherFile) {
  const SettingsItems items{300, 400, "750.00", "-25", "2", 1, 3, "0.0"};
  writeSettingsFile(file(), items);
  EXPECT_EQ(readBytes(file()), settingsText(items));
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
}

// The old 5000 bytes are far longer than the new text; a single leftover byte would make readBytes
// differ.
TEST_F(Save, ReplacesALongerFileWhole) {
  writeBytes(file(), std::string(5000, 'x'));
  writeSettingsFile(file(), SettingsItems{});
  EXPECT_EQ(readBytes(file()), settingsText(SettingsItems{}));
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
}

// The working directory is also the folder synced after the rename.
TEST_F(Save, BareNameGoesToTheWorkingDirectory) {
  const ScopedWorkingDirectory inFolder(folder.path());
  TrackedFileOps tracked;
  std::vector<std::string> foldersOpened;
  tracked.ops.open = [&foldersOpened, open = tracked.ops.open](const char* path, int flags,
                                                               mode_t mode) {
    const int fd = open(path, flags, mode);
    // On Linux O_TMPFILE contains the O_DIRECTORY bit, so this test matches opens of a directory
    // as such and leaves out the creation of an unnamed temporary file, which also carries
    // O_DIRECTORY.
    if (fd >= 0 && (flags & O_TMPFILE) == O_DIRECTORY) foldersOpened.emplace_back(path);
    return fd;
  };
  writeWith(tracked.table(), "Payroll.fig", SettingsItems{});
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
  // The folder of a bare name is opened as ".", not as an empty path.
  EXPECT_EQ(foldersOpened, std::vector<std::string>{"."});

  SettingsItems items;
  // Set away from its start value so that the read has to overwrite it for the comparison to pass.
  items.top = 99;
  ASSERT_TRUE(readSettingsFile("Payroll.fig", items));
  EXPECT_EQ(items, SettingsItems{});
}

// A reader that opened the old file before the save still reads the old content to its end:
// the save puts a new file in place and never empties or rewrites the old one.
TEST_F(Save, ReaderOfTheOldFileSeesItWhole) {
  const std::string old = settingsText({300, 400, "750.00", "-25", "2", 1, 3, "0.0"});
  writeBytes(file(), old);
  const int reader = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  writeSettingsFile(file(), SettingsItems{});

  // Ten bytes more than the old text and read from offset 0, so any content beyond the old end
  // would show up in count.
  std::string seen(old.size() + 10, '\0');
  const ssize_t count = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  ASSERT_GE(count, 0);
  seen.resize(static_cast<std::size_t>(count));
  EXPECT_EQ(seen, old);
  EXPECT_EQ(readBytes(file()), settingsText(SettingsItems{}));
}

// Writes of a few bytes at a time and interrupted writes are carried on to the end.
TEST_F(Save, ShortAndInterruptedWritesAreCompleted) {
  TrackedFileOps tracked;
  bool interrupted = false;
  // The first write fails with EINTR, and each later call writes at most 3 bytes. The 37-byte text
  // then needs 13 writes after the failed one, so the save has to retry the interruption and loop
  // on short writes.
  tracked.ops.write = [&interrupted, write = tracked.ops.write](int fd, const void* buffer,
                                                                std::size_t size) -> ssize_t {
    if (!interrupted) {
      interrupted = true;
      errno = EINTR;
      return -1;
    }
    return write(fd, buffer, std::min<std::size_t>(size, 3));
  };
  const SettingsItems items{300, 400, "750.00", "-25", "2", 1, 3, "0.0"};
  writeWith(tracked.table(), file(), items);
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(readBytes(file()), settingsText(items));
  // The tracked table's openDescriptors has to be empty after the save, retries included.
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

// A temporary name that is already taken, by another save under way for one, is passed over
// and the file of that name left alone. The name is given when the temporary file is linked
// into the folder, or when it is created where the file system has no unnamed files.
TEST_F(Save, TakenTemporaryNameIsPassedOver) {
  TrackedFileOps tracked;
  std::string taken;
  // Acts only on the first name it sees: it creates that file with other content before the save
  // can use the name, and later calls do nothing.
  const auto takeFirst = [&taken](const char* path) {
    if (!taken.empty()) return;
    taken = fs::path(path).filename().string();
    writeBytes(path, "another save");
  };
  tracked.ops.open = [&takeFirst, open = tracked.ops.open](const char* path, int flags,
                                                           mode_t mode) {
    // Only a create by name goes through open with O_CREAT; the name given to an unnamed temporary
    // file arrives through linkat below.
    if ((flags & O_CREAT) != 0) takeFirst(path);
    return open(path, flags, mode);
  };
  tracked.ops.linkat = [&takeFirst, linkat = tracked.ops.linkat](int fromFolder, const char* from,
                                                                 int toFolder, const char* to,
                                                                 int flags) {
    takeFirst(to);
    return linkat(fromFolder, from, toFolder, to, flags);
  };
  writeWith(tracked.table(), file(), SettingsItems{});
  ASSERT_FALSE(taken.empty());
  // Exactly two entries remain: the saved file, and the taken name with its content untouched.
  EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"Payroll.fig", taken}));
  EXPECT_EQ(readBytes(folder.path() / taken), "another save");
  EXPECT_EQ(readBytes(file()), settingsText(SettingsItems{}));
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

// The folder is synced only for durability; a file system that refuses that does not fail
// the save.
TEST_F(Save, FolderThatCannotBeSyncedStillSaves) {
  TrackedFileOps tracked;
  std::set<int> folders;
  tracked.ops.open = [&folders, open = tracked.ops.open](const char* path, int flags, mode_t mode) {
    const int fd = open(path, flags, mode);
    // Records the descriptors of folder opens, told apart from O_TMPFILE opens as in
    // BareNameGoesToTheWorkingDirectory.
    if (fd >= 0 && (flags & O_TMPFILE) == O_DIRECTORY) folders.insert(fd);
    return fd;
  };
  bool folderSynced = false;
  tracked.ops.fsync = [&folders, &folderSynced, fsync = tracked.ops.fsync](int fd) {
    // Syncing a recorded folder fails with EINVAL; every other fsync, such as that of the file,
    // goes through.
    if (folders.count(fd) != 0) {
      folderSynced = true;
      errno = EINVAL;
      return -1;
    }
    return fsync(fd);
  };
  writeWith(tracked.table(), file(), SettingsItems{});
  EXPECT_TRUE(folderSynced) << "the folder was never synced";
  EXPECT_EQ(readBytes(file()), settingsText(SettingsItems{}));
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

// ---------------------------------------------------------------------------------------
// Round trip

struct RoundTripRow {
  std::string name;
  SettingsItems items;
};

class RoundTrip : public SettingsTableTest<RoundTripRow> {};

// The file written is read back through RecordingReceiver, and its calls must equal
// callsFor(items).
TEST_P(RoundTrip, WhatIsSavedLoadsTheSame) {
  const fs::path file = this->file();
  const SettingsItems& items = GetParam().items;
  writeSettingsFile(file, items);
  RecordingReceiver receiver;
  ASSERT_TRUE(readSettingsFile(file, receiver));
  EXPECT_EQ(receiver.calls, callsFor(items));
}

// The "\0x"s literal is a std::string holding a NUL byte followed by 'x', so the row carries an
// embedded NUL rather than ending there.
INSTANTIATE_TEST_SUITE_P(
    Items, RoundTrip,
    testing::Values(
        RoundTripRow{"start_values", SettingsItems{}},
        RoundTripRow{"example", {300, 400, "750.00", "-25", "2", 1, 3, "0.0"}},
        RoundTripRow{"texts_with_blanks", {20, 20, "  750.00 ", " - 25", "\t2\t", 0, 0, " 6.2 "}},
        RoundTripRow{"empty_texts", {20, 20, "", "", "", 0, 0, ""}},
        RoundTripRow{"blank_only_texts", {20, 20, " ", "  ", "\t", 0, 0, " "}},
        RoundTripRow{"extreme_integers", {INT32_MIN, INT32_MAX, "1", "2", "3", -1, -7, "0.0"}},
        RoundTripRow{"any_bytes_but_line_breaks",
                     {1, 2, "\xA3 7\xFF", "\x1A", "\0x"s, 5, 4, "\x7F\x80"}}),
    RowName());

// ---------------------------------------------------------------------------------------
// Permissions

struct ModeRow {
  std::string name;
  std::optional<mode_t> oldMode;  // none: there is no file yet
  mode_t umask;
  mode_t expected;
};

class SavedMode : public SettingsTableTest<ModeRow> {};

TEST_P(SavedMode, KeepsTheOldFilesOrFollowsTheUmask) {
  const ModeRow& row = GetParam();
  const fs::path file = this->file();
  // Set before the file is created, so the umask applies both to a new file and to the old one
  // written below.
  const ScopedUmask mask(row.umask);
  if (row.oldMode) {
    writeBytes(file, "old\r\n");
    // chmod, unlike the create, is not limited by the umask, so the old file gets exactly the mode
    // of the row.
    ASSERT_EQ(::chmod(file.c_str(), *row.oldMode), 0);
  }
  writeSettingsFile(file, SettingsItems{});
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // 07777 drops the file type bits. For a new file with umask 022 the expected mode is 0666 & ~022
  // = 0644; an old file keeps its own mode whatever the umask.
  EXPECT_EQ(info.st_mode & 07777, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, SavedMode,
                         testing::Values(ModeRow{"new_file_umask_022", std::nullopt, 022, 0644},
                                         ModeRow{"new_file_umask_077", std::nullopt, 077, 0600},
                                         ModeRow{"new_file_umask_0", std::nullopt, 0, 0666},
                                         ModeRow{"private_file_stays_private", 0600, 022, 0600},
                                         ModeRow{"group_readable_file_stays_so", 0640, 077, 0640},
                                         ModeRow{"wide_open_file_stays_open", 0666, 077, 0666}),
                         RowName());

TEST_F(SavedMode, ReadOnlyFileIsRefusedAndKept) {
  const fs::path file = this->file();
  writeBytes(file, "old\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // A file without write permission fails the save with the error expectIoError checks, and its
  // content stays as it was with no temporary file left beside it.
  expectIoError([&] { writeSettingsFile(file, SettingsItems{}); }, 5, "File access denied");
  EXPECT_EQ(readBytes(file), "old\r\n");
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Payroll.fig"});
}

using SavedOwner = SettingsTest;

TEST_F(SavedOwner, ReplacedFileKeepsItsOwner) {
  // Only an effective user id of 0 may chown a file to other ids.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  const fs::path file = this->file();
  writeBytes(file, "old\r\n");
  // Since the save puts a new file in place, the owner and group have to be carried over from the
  // old file for these checks to pass.
  ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
  writeSettingsFile(file, SettingsItems{});
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
}

}  // namespace
}  // namespace payroll::test
