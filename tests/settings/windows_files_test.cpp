// The settings file on Windows: the load and the save through the Windows calls, on the
// file semantics of Windows (sharing, a read-only file, a folder the user cannot write,
// names in any script), and the failures a disk or the file system can give.

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "durable/durable_file_windows.hpp"
#include "expect_error.hpp"
#include "row_name.hpp"
#include "settings/settings_format.hpp"
#include "settings_folder.hpp"

namespace payroll::test {
namespace {

using test::PrintTo;

namespace fs = std::filesystem;

// The fixtures' folder is named by the build machine; under Wine its root is drive Z:.
fs::path fixture(const std::string& name) {
  std::string folder = PAYROLL_SETTINGS_FIXTURES;
  if (!folder.empty() && folder.front() == '/') folder = "Z:" + folder;
  return fs::path(folder) / name;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  ASSERT_TRUE(out) << path;
}

std::set<std::wstring> entries(const fs::path& folder) {
  std::set<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().wstring());
  }
  return names;
}

void expectIoError(const std::function<void()>& action, int code, const std::string& message,
                   const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  const auto error = expectError<IoError>(action, message, file, line);
  if (error && error->code() != code) {
    ADD_FAILURE_AT(file, line) << "the error code is " << error->code() << "; expected " << code;
  }
}

// A handle opened by "another program" for the life of the object.
class OtherOpen {
 public:
  OtherOpen(const fs::path& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0) {}
  OtherOpen(const OtherOpen&) = delete;
  OtherOpen& operator=(const OtherOpen&) = delete;
  ~OtherOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD error() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

const std::string StartText = "20\r\n20\r\n0.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n";
const SettingsItems NewItems{300, 400, "750.00", "-25", "2", 1, 3, "0.0"};
const std::string NewText = "300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n";

// Keeps the items as the load reads them.
class ItemsReceiver final : public SettingsReceiver {
 public:
  void itemRead(SettingsItem, const SettingsItems& read) override { items = read; }
  SettingsItems items;
};

void save(detail::WindowsFiles& files, const fs::path& path, const SettingsItems& items,
          UnreadFile* unread = nullptr) {
  writeSettingsFile(files, path, items, unread);
}

// ---------------------------------------------------------------------------------------
// Folder names in any script, the file by its bare name in the working directory

struct FolderRow {
  std::string name;
  std::u8string folder;
};

class NamedFolder : public testing::TestWithParam<FolderRow>, public SettingsFolder {};

TEST_P(NamedFolder, SavesAndLoadsByTheBareNameInTheWorkingDirectory) {
  const fs::path inside = folder.path() / GetParam().folder;
  fs::create_directory(inside);
  {
    const ScopedWorkingDirectory here(inside);
    // The first save makes the file, the second replaces it.
    writeSettingsFile("Payroll.fig", SettingsItems{});
    writeSettingsFile("Payroll.fig", NewItems);
    SettingsItems read;
    ASSERT_TRUE(readSettingsFile("Payroll.fig", read));
    EXPECT_EQ(read, NewItems);
  }
  EXPECT_EQ(readBytes(inside / "Payroll.fig"), NewText);
  EXPECT_EQ(entries(inside), (std::set<std::wstring>{L"Payroll.fig"}));
}

INSTANTIATE_TEST_SUITE_P(Names, NamedFolder,
                         testing::Values(FolderRow{"ascii", u8"Payroll"},
                                         FolderRow{"latin", u8"J\u00fcrgen"},
                                         FolderRow{"japanese", u8"\u5c71\u7530"},
                                         FolderRow{"blanks_and_dots", u8"My Files. 2015"}),
                         RowName());

// ---------------------------------------------------------------------------------------
// Loading

struct LoadRow {
  std::string name;
  std::string fixture;
  SettingsItems expected;
};

class FixtureLoad : public testing::TestWithParam<LoadRow>, public SettingsFolder {};

TEST_P(FixtureLoad, ReadsTheItems) {
  fs::copy_file(fixture(GetParam().fixture), file());
  SettingsItems read;
  ASSERT_TRUE(readSettingsFile(file(), read));
  EXPECT_EQ(read, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureLoad,
    testing::Values(LoadRow{"example", "example.fig", NewItems},
                    LoadRow{"start_values", "start_values.fig", SettingsItems{}},
                    LoadRow{"line_feeds_only", "line_feeds_only.fig", NewItems}),
    RowName());

using Load = SettingsTest;

TEST_F(Load, ABadNumberFailsAndNamesTheFileForTheNextSave) {
  fs::copy_file(fixture("letters_for_top.fig"), file());
  const std::string bytes = readBytes(file());
  UnreadFile unread;
  ItemsReceiver receiver;
  detail::WindowsFiles files;
  expectIoError([&] { readSettingsFile(files, file(), receiver, &unread); }, 106,
                "Invalid numeric input");
  ASSERT_FALSE(unread.empty());

  save(files, file(), NewItems, &unread);
  EXPECT_TRUE(unread.empty());
  EXPECT_EQ(readBytes(file()), NewText);
  EXPECT_EQ(readBytes(bad()), bytes);
}

TEST_F(Load, AFolderOrAPathThroughAFileIsNoFile) {
  fs::create_directory(file());
  SettingsItems read;
  read.gross = "untouched";
  EXPECT_FALSE(readSettingsFile(file(), read));
  writeBytes(folder.path() / "plain", "300\r\n");
  EXPECT_FALSE(readSettingsFile(folder.path() / "plain" / "Payroll.fig", read));
  EXPECT_FALSE(readSettingsFile(folder.path() / "missing.fig", read));
  EXPECT_EQ(read.gross, "untouched");
}

TEST_F(Load, ReadsWhileAnotherProgramHasTheFileOpenForWriting) {
  writeBytes(file(), NewText);
  const OtherOpen writer(file(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer.opened());
  SettingsItems read;
  ASSERT_TRUE(readSettingsFile(file(), read));
  EXPECT_EQ(read, NewItems);
}

// ---------------------------------------------------------------------------------------
// Saving

// The first WriteFile call meets a full disk with no byte written; the later ones go
// through. writes counts the calls.
void failFirstWrite(detail::WindowsFileCalls& calls, int& writes) {
  calls.writeFile = [&writes, write = calls.writeFile](void* handle, const char* bytes,
                                                       unsigned long size, unsigned long& written) {
    if (++writes == 1) {
      written = 0;
      return static_cast<unsigned long>(ERROR_DISK_FULL);
    }
    return write(handle, bytes, size, written);
  };
}

using Save = SettingsTest;

TEST_F(Save, WritesTheEightLinesWithCarriageReturnAndLineFeed) {
  writeSettingsFile(file(), SettingsItems{});
  EXPECT_EQ(readBytes(file()), StartText);
  writeSettingsFile(file(), NewItems);
  EXPECT_EQ(readBytes(file()), NewText);
  EXPECT_EQ(entries(folder.path()), (std::set<std::wstring>{L"Payroll.fig"}));
}

TEST_F(Save, KeepsTheOldFilesAttributes) {
  writeBytes(file(), StartText);
  ASSERT_TRUE(SetFileAttributesW(file().c_str(), FILE_ATTRIBUTE_HIDDEN));
  writeSettingsFile(file(), NewItems);
  EXPECT_EQ(readBytes(file()), NewText);
  EXPECT_NE(GetFileAttributesW(file().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(Save, ARead_onlyFileIsRefusedAndKept) {
  writeBytes(file(), StartText);
  ASSERT_TRUE(SetFileAttributesW(file().c_str(), FILE_ATTRIBUTE_READONLY));
  expectIoError([&] { writeSettingsFile(file(), NewItems); }, 5, "File access denied");
  EXPECT_EQ(readBytes(file()), StartText);
  EXPECT_NE(GetFileAttributesW(file().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(entries(folder.path()), (std::set<std::wstring>{L"Payroll.fig"}));
  SetFileAttributesW(file().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Save, AFolderInTheFilesPlaceStays) {
  fs::create_directory(file());
  expectIoError([&] { writeSettingsFile(file(), NewItems); }, 5, "File access denied");
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_EQ(entries(folder.path()), (std::set<std::wstring>{L"Payroll.fig"}));
}

TEST_F(Save, SucceedsWhileAReaderThatSharesEverythingHasTheFileOpen) {
  writeBytes(file(), StartText);
  const OtherOpen reader(file(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(reader.opened());
  writeSettingsFile(file(), NewItems);
  EXPECT_EQ(readBytes(file()), NewText);
}

// A program that holds the file open and lets no one write or remove it: the save can
// neither replace nor rewrite the file, says so, and leaves it as it was.
TEST_F(Save, FailsWithoutALossWhileAnotherProgramLocksTheFile) {
  writeBytes(file(), StartText);
  std::optional<IoError> error;
  {
    const OtherOpen locker(file(), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(locker.opened());
    try {
      writeSettingsFile(file(), NewItems);
    } catch (const IoError& thrown) {
      error = thrown;
    }
  }
  ASSERT_TRUE(error.has_value()) << "the save went through a file locked against writing";
  EXPECT_EQ(error->code(), ERROR_SHARING_VIOLATION) << error->what();
  EXPECT_EQ(readBytes(file()), StartText);
  EXPECT_EQ(entries(folder.path()), (std::set<std::wstring>{L"Payroll.fig"}));
}

TEST_F(Save, RemovesWhatKilledSavesLeftButNotASaveInProgress) {
  writeBytes(file(), StartText);
  const fs::path leftover = folder.path() / "Payroll.fig.saving-Ab12Cd";
  const fs::path inProgress = folder.path() / "Payroll.fig.saving-Zz99Yy";
  const fs::path usersOwn = folder.path() / "Payroll.fig.saving-copy";
  for (const fs::path& path : {leftover, inProgress, usersOwn}) writeBytes(path, "20\r\n");
  // Another save writes its temporary file as this one does: open, no delete sharing.
  const OtherOpen other(inProgress, GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_TRUE(other.opened());
  writeSettingsFile(file(), NewItems);
  EXPECT_EQ(entries(folder.path()),
            (std::set<std::wstring>{L"Payroll.fig", L"Payroll.fig.saving-Zz99Yy",
                                    L"Payroll.fig.saving-copy"}));
}

// ---------------------------------------------------------------------------------------
// Sharing while the save writes

struct SharingRow {
  std::string name;
  bool oldFile;
};

class SharingWhileWriting : public testing::TestWithParam<SharingRow>, public SettingsFolder {};

TEST_P(SharingWhileWriting, OthersMayReadAndNoOneElseMayWrite) {
  if (GetParam().oldFile) writeBytes(file(), StartText);
  detail::WindowsFileCalls calls = detail::systemWindowsFileCalls();
  int looked = 0;
  calls.whileWriting = [&looked](const fs::path& written) {
    ++looked;
    const OtherOpen reader(written, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(reader.opened()) << "a reader was refused: error " << reader.error();
    const OtherOpen writer(written, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_FALSE(writer.opened()) << "another writer was let in";
    EXPECT_EQ(writer.error(), ERROR_SHARING_VIOLATION);
  };
  detail::WindowsFiles files(calls);
  save(files, file(), NewItems);
  EXPECT_EQ(looked, 1);
  EXPECT_EQ(readBytes(file()), NewText);
}

INSTANTIATE_TEST_SUITE_P(Files, SharingWhileWriting,
                         testing::Values(SharingRow{"new_file", false},
                                         SharingRow{"replacing", true}),
                         RowName());

// ---------------------------------------------------------------------------------------
// Failures of the disk and of the replace, injected

struct FailureRow {
  std::string name;
  bool failWrite;              // a write meets a full disk
  unsigned long replaceError;  // ReplaceFileW fails with this code (0: it works)
  int code;
  std::string message;
};

class InjectedFailure : public testing::TestWithParam<FailureRow>, public SettingsFolder {};

TEST_P(InjectedFailure, LeavesTheOldFileAndNothingElse) {
  const FailureRow& row = GetParam();
  writeBytes(file(), StartText);
  detail::WindowsFileCalls calls = detail::systemWindowsFileCalls();
  if (row.failWrite) {
    calls.writeFile = [](void*, const char*, unsigned long, unsigned long& written) {
      written = 0;
      return static_cast<unsigned long>(ERROR_DISK_FULL);
    };
  }
  if (row.replaceError != 0) {
    calls.replaceFile = [&row](const fs::path&, const fs::path&) { return row.replaceError; };
  }
  detail::WindowsFiles files(calls);
  expectIoError([&] { save(files, file(), NewItems); }, row.code, row.message);
  EXPECT_EQ(readBytes(file()), StartText);
  EXPECT_EQ(entries(folder.path()), (std::set<std::wstring>{L"Payroll.fig"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, InjectedFailure,
    testing::Values(FailureRow{"full_disk", true, 0, 112, "I/O error 112"},
                    FailureRow{"replacement_not_moved", false, ERROR_UNABLE_TO_MOVE_REPLACEMENT,
                               1176, "I/O error 1176"},
                    // Not replaceable: rewritten in place, where the write then fails.
                    FailureRow{"not_replaceable_then_full_disk", true,
                               ERROR_UNABLE_TO_REMOVE_REPLACED, 112, "I/O error 112"}),
    RowName());

TEST_F(Save, AFileThatCannotBeReplacedIsRewrittenInPlace) {
  writeBytes(file(), StartText);
  detail::WindowsFileCalls calls = detail::systemWindowsFileCalls();
  calls.replaceFile = [](const fs::path&, const fs::path&) {
    return static_cast<unsigned long>(ERROR_UNABLE_TO_REMOVE_REPLACED);
  };
  std::vector<std::string> seen;
  calls.whileWriting = [&seen](const fs::path& written) { seen.push_back(readBytes(written)); };
  detail::WindowsFiles files(calls);
  save(files, file(), NewItems);
  EXPECT_EQ(readBytes(file()), NewText);
  EXPECT_EQ(entries(folder.path()), (std::set<std::wstring>{L"Payroll.fig"}));
  // Once in the temporary file, once in the file itself.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], NewText);
}

// A shorter content written in place: the file holds the new bytes followed by the rest of
// the old ones until it is cut, never fewer bytes than either.
// A full disk that the temporary file meets: a new text no longer than the old file goes
// into the old file, rewritten in place.
TEST_F(Save, AFullDiskTakesATextThatFitsInTheOldFile) {
  writeBytes(file(), NewText);
  ASSERT_LE(StartText.size(), NewText.size());
  detail::WindowsFileCalls calls = detail::systemWindowsFileCalls();
  int writes = 0;
  failFirstWrite(calls, writes);
  detail::WindowsFiles files(calls);
  save(files, file(), SettingsItems{});
  EXPECT_GT(writes, 1);
  EXPECT_EQ(readBytes(file()), StartText);
  EXPECT_EQ(entries(folder.path()), (std::set<std::wstring>{L"Payroll.fig"}));
}

TEST_F(Save, InPlaceTheFileIsCutOnlyAfterTheNewBytesAreWritten) {
  SettingsItems longer = NewItems;
  longer.gross = std::string(200, '9');
  writeSettingsFile(file(), longer);
  detail::WindowsFileCalls calls = detail::systemWindowsFileCalls();
  calls.replaceFile = [](const fs::path&, const fs::path&) {
    return static_cast<unsigned long>(ERROR_ACCESS_DENIED);
  };
  // The file's size as each write begins.
  std::vector<std::uintmax_t> sizes;
  calls.writeFile = [&sizes, write = calls.writeFile, this](void* handle, const char* bytes,
                                                            unsigned long size,
                                                            unsigned long& written) {
    std::error_code ignored;
    sizes.push_back(fs::file_size(file(), ignored));
    return write(handle, bytes, size, written);
  };
  detail::WindowsFiles files(calls);
  save(files, file(), NewItems);
  EXPECT_EQ(readBytes(file()), NewText);
  ASSERT_FALSE(sizes.empty());
  for (const std::uintmax_t size : sizes) EXPECT_GE(size, NewText.size());
}

// The rewrite in place writes the new bytes, flushes them, and only then cuts the file to
// their length and flushes again: a power cut between the steps leaves a file that loads.
TEST_F(Save, InPlaceTheCutComesAfterTheNewBytesAreFlushed) {
  SettingsItems longer = NewItems;
  longer.gross = std::string(200, '9');
  writeSettingsFile(file(), longer);
  detail::WindowsFileCalls calls = detail::systemWindowsFileCalls();
  // The calls on the file itself, once the replace has been refused.
  std::vector<std::string> steps;
  bool inPlace = false;
  calls.replaceFile = [&inPlace](const fs::path&, const fs::path&) {
    inPlace = true;
    return static_cast<unsigned long>(ERROR_ACCESS_DENIED);
  };
  const auto record = [&](const char* step) {
    if (inPlace) steps.emplace_back(step);
  };
  calls.writeFile = [record, write = calls.writeFile](void* handle, const char* bytes,
                                                      unsigned long size, unsigned long& written) {
    record("write");
    return write(handle, bytes, size, written);
  };
  calls.flushFile = [record, flush = calls.flushFile](void* handle) {
    record("flush");
    return flush(handle);
  };
  std::optional<std::string> atCut;
  calls.setEndOfFile = [&, cut = calls.setEndOfFile](void* handle) {
    record("cut");
    atCut = readBytes(file());
    return cut(handle);
  };
  detail::WindowsFiles files(calls);
  save(files, file(), NewItems);
  EXPECT_EQ(readBytes(file()), NewText);
  EXPECT_EQ(steps, (std::vector<std::string>{"write", "flush", "cut", "flush"}));
  ASSERT_TRUE(atCut.has_value());
  EXPECT_EQ(atCut->substr(0, NewText.size()), NewText) << "cut before the new bytes were in";
}

// A path longer than MAX_PATH (260 characters), which the system takes only with its long
// path prefix: saved, replaced and loaded, nothing left beside it.
TEST_F(Save, APathOfThreeHundredCharactersWorks) {
  fs::path inside = fs::absolute(folder.path()).lexically_normal().make_preferred();
  for (const wchar_t letter : {L'a', L'b', L'c'}) {
    inside /= std::wstring(100, letter);
    const std::wstring prefixed = LR"(\\?\)" + inside.wstring();
    ASSERT_TRUE(CreateDirectoryW(prefixed.c_str(), nullptr)) << GetLastError();
  }
  const fs::path path = inside / "Payroll.fig";
  ASSERT_GT(path.native().size(), 300u);
  writeSettingsFile(path, SettingsItems{});
  writeSettingsFile(path, NewItems);
  SettingsItems read;
  ASSERT_TRUE(readSettingsFile(path, read));
  EXPECT_EQ(read, NewItems);
  const std::wstring listing = LR"(\\?\)" + (inside / L"*").wstring();
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(listing.c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << GetLastError();
  do {
    names.insert(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_EQ(names, (std::set<std::wstring>{L".", L"..", L"Payroll.fig"}));
}

// ---------------------------------------------------------------------------------------
// A folder the user cannot write. Windows keeps permissions in access control lists that
// Wine does not enforce; scripts/windows-test.sh runs the tests as an ordinary user and
// names a folder it made unwritable (with a writable Payroll.fig in it) in
// PAYROLL_TEST_UNWRITABLE_FOLDER.

class UnwritableFolder : public testing::Test {
 protected:
  void SetUp() override {
    const char* named = std::getenv("PAYROLL_TEST_UNWRITABLE_FOLDER");
    if (named == nullptr || *named == '\0') {
      GTEST_SKIP() << "PAYROLL_TEST_UNWRITABLE_FOLDER names no folder (scripts/windows-test.sh "
                      "sets it)";
    }
    folder_ = fs::u8path(named);
    writeBytes(file(), StartText);
    const HANDLE created = CreateFileW((folder_ / "probe").c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      CloseHandle(created);
      DeleteFileW((folder_ / "probe").c_str());
      FAIL() << folder_ << " can be written";
    }
  }
  fs::path file() const { return folder_ / "Payroll.fig"; }

  fs::path folder_;
};

TEST_F(UnwritableFolder, TheFileIsRewrittenInPlace) {
  writeSettingsFile(file(), NewItems);
  EXPECT_EQ(readBytes(file()), NewText);
  EXPECT_EQ(entries(folder_), (std::set<std::wstring>{L"Payroll.fig"}));
}

TEST_F(UnwritableFolder, AFailedRewriteWritesTheOldBytesBack) {
  detail::WindowsFileCalls calls = detail::systemWindowsFileCalls();
  int writes = 0;
  // The first write is the new content; the ones after it put the old content back.
  failFirstWrite(calls, writes);
  detail::WindowsFiles files(calls);
  expectIoError([&] { save(files, file(), NewItems); }, 112, "I/O error 112");
  EXPECT_EQ(readBytes(file()), StartText);
}

TEST_F(UnwritableFolder, ANewFileCannotBeMade) {
  const fs::path missing = folder_ / "Other.fig";
  expectIoError([&] { writeSettingsFile(missing, NewItems); }, 5, "File access denied");
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace payroll::test
