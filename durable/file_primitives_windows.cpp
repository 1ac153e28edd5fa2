// The durable file's primitives on Windows (file_primitives.hpp says what each does), over
// the wide-character calls; durable_file_windows.hpp says how they differ from POSIX's.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "durable/durable_file_windows.hpp"

namespace payroll::detail {

namespace fs = std::filesystem;

namespace {

// A full disk is reported the way the POSIX build reports it, whichever of the two codes
// the file system gives.
int codeOf(DWORD error) {
  return error == ERROR_HANDLE_DISK_FULL ? static_cast<int>(ERROR_DISK_FULL)
                                         : static_cast<int>(error);
}

[[noreturn]] void throwError(DWORD error) {
  throw IoError(codeOf(error));
}
[[noreturn]] void throwLastError() {
  throwError(GetLastError());
}

bool isNoFile(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY || error == ERROR_BAD_NETPATH;
}

// The outcome of a call that failed with `error`: Exists for a name that is taken, Refused
// where the folder or the file does not let it be done.
Outcome failedWith(DWORD error) {
  const int code = codeOf(error);
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Outcome::failure(Outcome::Exists, code);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_WRITE_PROTECT:
      return Outcome::failure(Outcome::Refused, code);
    default:
      return Outcome::failure(Outcome::Failed, code);
  }
}

// The path as the wide-character calls take it. One of MAX_PATH characters or more (less
// the 12 that CreateDirectoryW keeps for a file's name) is made absolute and given the
// prefix \\?\ (\\?\UNC\ for a network path), which lifts the limit to 32,767 characters;
// since the system then parses neither "." nor ".." nor "/", the path is made normal first.
std::wstring systemPath(const fs::path& path) {
  constexpr std::size_t Limit = MAX_PATH - 12;
  const std::wstring& text = path.native();
  if (text.size() < Limit || text.rfind(LR"(\\?\)", 0) == 0) return text;
  fs::path full = fs::absolute(path).lexically_normal();
  full.make_preferred();
  const std::wstring& absolute = full.native();
  if (absolute.size() < Limit) return absolute;
  if (absolute.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + absolute.substr(2);
  return LR"(\\?\)" + absolute;
}

// Closes a handle when it goes out of scope. A handle whose close must be checked is closed
// with close() first.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Gives the handle up, to be closed by whoever takes it.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes the handle; 0 or the error of CloseHandle. Closed even when that fails.
  DWORD close() {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return CloseHandle(handle) ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// While a save writes, others may read the file and no one else may write or remove it.
constexpr DWORD ShareWithReaders = FILE_SHARE_READ;
// The attributes a replaced file passes to the new one.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::uint64_t combined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

FileFacts factsFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileFacts facts;
  facts.type = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileFacts::Type::Folder
               : (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                   ? FileFacts::Type::Link
                   : FileFacts::Type::Regular;
  facts.device = info.dwVolumeSerialNumber;
  facts.index = combined(info.nFileIndexHigh, info.nFileIndexLow);
  facts.size = combined(info.nFileSizeHigh, info.nFileSizeLow);
  facts.mode = info.dwFileAttributes;
  return facts;
}

class HandleFile final : public OpenFile {
 public:
  // `path` names the file for WindowsFileCalls::whileWriting; `written` says the file is
  // written, so that the hook sees it before it is closed.
  HandleFile(const WindowsFileCalls& calls, HANDLE handle, fs::path path, bool written,
             std::uint64_t size = 0)
      : calls_(calls), handle_(handle), path_(std::move(path)), written_(written), size_(size) {}

  std::size_t read(char* buffer, std::size_t size) override {
    DWORD count = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handle_.get(), buffer, asked, &count, nullptr)) throwLastError();
    return count;
  }
  std::uint64_t size() const override { return size_; }

  std::size_t write(const char* bytes, std::size_t size) override {
    unsigned long written = 0;
    const auto asked = static_cast<unsigned long>(std::min<std::size_t>(size, 1u << 30));
    if (const unsigned long error = calls_.writeFile(handle_.get(), bytes, asked, written)) {
      throwError(error);
    }
    return written;
  }
  void seek(std::uint64_t offset) override {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_.get(), position, nullptr, FILE_BEGIN)) throwLastError();
  }
  void flush() override {
    if (const unsigned long error = calls_.flushFile(handle_.get())) throwError(error);
  }
  void cut(std::uint64_t length) override {
    seek(length);
    if (const unsigned long error = calls_.setEndOfFile(handle_.get())) throwError(error);
  }
  std::uint64_t currentSize() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_.get(), &size)) throwLastError();
    return static_cast<std::uint64_t>(std::max<LONGLONG>(size.QuadPart, 0));
  }
  // The old file's attributes (hidden, say), which ReplaceFileW would merge as well; Wine's
  // does not. Times left at 0 stay as they are.
  void takeOver(const FileFacts& old) override {
    const DWORD kept = old.mode & KeptAttributes;
    if (kept == 0) return;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = kept;
    if (!SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic)) {
      throwLastError();
    }
  }
  // Holes are not looked for: the whole file is data.
  bool nextData(std::uint64_t offset, std::uint64_t end, std::uint64_t& data,
                std::uint64_t& hole) override {
    data = offset;
    hole = end;
    return offset < end;
  }
  void close() override {
    if (written_ && calls_.whileWriting) calls_.whileWriting(path_);
    if (const DWORD error = handle_.close()) throwError(error);
  }

 private:
  const WindowsFileCalls& calls_;
  Handle handle_;
  fs::path path_;
  bool written_;
  std::uint64_t size_;
};

// A regular file looked at through a handle that opened nothing for reading.
class CheckedHandle final : public CheckedFile {
 public:
  CheckedHandle(const WindowsFileCalls& calls, HANDLE handle,
                const BY_HANDLE_FILE_INFORMATION& info)
      : calls_(calls), handle_(handle), facts_(factsFrom(info)) {}

  const FileFacts& facts() const override { return facts_; }
  // The very file whose type was checked, whatever has been put at the path since.
  std::unique_ptr<OpenFile> openForReading() override {
    const HANDLE file =
        ReOpenFile(handle_.get(), GENERIC_READ, ShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
    if (file == INVALID_HANDLE_VALUE) throwLastError();
    return std::make_unique<HandleFile>(calls_, file, fs::path(), false, facts_.size);
  }

 private:
  const WindowsFileCalls& calls_;
  Handle handle_;
  FileFacts facts_;
};

// A folder on Windows needs no handle: a save in progress keeps its temporary file open
// without delete sharing, so that no removal of leftovers can remove it.
class WindowsFolder final : public OpenFolder {
 public:
  explicit WindowsFolder(fs::path path) : path_(std::move(path)) {}

  const fs::path& path() const override { return path_; }
  void lockShared() override {}
  void unlock() override {}
  bool beginRemoval() override { return true; }
  void endRemoval() override {}

  std::vector<fs::path> names() override {
    std::vector<fs::path> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(systemPath(path_ / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  void removeIfRegular(const fs::path& name) override {
    const std::wstring path = systemPath(entry(name));
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return;
    }
    DeleteFileW(path.c_str());
  }

  // Every file has a name from its creation.
  Outcome createUnnamed(std::unique_ptr<OpenFile>&) override {
    return Outcome::failure(Outcome::Unsupported, ERROR_NOT_SUPPORTED);
  }
  Outcome giveName(OpenFile&, const fs::path&) override {
    return Outcome::failure(Outcome::Unsupported, ERROR_NOT_SUPPORTED);
  }
  // ReplaceFileW and MoveFileExW flush what they change (putInPlace).
  void sync() override {}

 private:
  fs::path path_;
};

class WindowsPrimitives final : public FilePrimitives {
 public:
  explicit WindowsPrimitives(WindowsFileCalls calls) : calls_(std::move(calls)) {}

  // The folder of a bare name is the working directory's full path: ReplaceFileW (Wine's at
  // least) fails with ERROR_DIRECTORY on a name without a folder.
  fs::path fileToReplace(const fs::path& path) override { return fs::absolute(path); }

  // Opening the entry itself reads and writes nothing and takes no sharing from anyone.
  FileFacts factsOf(const fs::path& path) override {
    Handle handle(CreateFileW(systemPath(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
      const DWORD error = GetLastError();
      if (isNoFile(error)) return FileFacts{};
      throwError(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) throwLastError();
    return factsFrom(info);
  }

  // A folder in the file's place stays as it is. A read-only file is kept as it is, and so
  // is one the user may not write: ReplaceFileW needs only the right to delete it. A file
  // that another program holds open and lets no one write is left to it, as a save lets no
  // one else write while it writes.
  void refuseUnwritable(const fs::path& file, const FileFacts& facts) override {
    if (facts.type == FileFacts::Type::Folder) throwError(ERROR_ACCESS_DENIED);
    if (!facts.regular()) return;
    if ((facts.mode & FILE_ATTRIBUTE_READONLY) != 0) throwError(ERROR_ACCESS_DENIED);
    const Handle writable(CreateFileW(systemPath(file).c_str(), FILE_WRITE_DATA, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!writable.valid()) {
      const DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) throwError(error);
    }
  }

  // Opened for nothing but its type first (a link is followed), so that a folder or a
  // device is never opened for reading.
  std::unique_ptr<CheckedFile> checkForReading(const fs::path& path) override {
    Handle checked(CreateFileW(systemPath(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!checked.valid()) {
      const DWORD error = GetLastError();
      if (isNoFile(error)) return nullptr;
      throwError(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(checked.get(), &info)) throwLastError();
    if (GetFileType(checked.get()) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;
    }
    return std::make_unique<CheckedHandle>(calls_, checked.release(), info);
  }

  std::unique_ptr<OpenFolder> openFolder(const fs::path& folder) override {
    return std::make_unique<WindowsFolder>(folder);
  }

  // A new file gets the access control list it inherits from its folder, as any new file
  // of the user does; `ownerOnly` asks for nothing more there.
  Outcome createNew(const fs::path& path, bool, std::unique_ptr<OpenFile>& file) override {
    const HANDLE handle =
        CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareWithReaders,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failedWith(GetLastError());
    file = std::make_unique<HandleFile>(calls_, handle, path, true);
    return Outcome::done();
  }

  // Opened for writing with the sharing of a save: others may read it, no one else write.
  Outcome openExisting(const fs::path& path, Access access, const FileFacts& expected,
                       std::unique_ptr<OpenFile>& file) override {
    const DWORD rights = access == Access::Read    ? GENERIC_READ
                         : access == Access::Write ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
    const DWORD share = access == Access::Read ? ShareAll : ShareWithReaders;
    Handle handle(CreateFileW(
        systemPath(path).c_str(), rights, share, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
      const DWORD error = GetLastError();
      return Outcome::failure(error == ERROR_ACCESS_DENIED ? Outcome::Refused : Outcome::Failed,
                              codeOf(error));
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) throwLastError();
    if (!factsFrom(info).sameFile(expected)) throwError(ERROR_ACCESS_DENIED);
    file = std::make_unique<HandleFile>(calls_, handle.release(), path, access != Access::Read,
                                        expected.size);
    return Outcome::done();
  }

  Outcome putInPlace(const fs::path& temporary, const fs::path& file, bool replacing) override {
    const std::wstring target = systemPath(file);
    if (replacing) {
      // The replaced file's attributes and access control list pass to the new one; without
      // a backup name the file is never missing under its name.
      if (const unsigned long error =
              calls_.replaceFile(fs::path(target), fs::path(systemPath(temporary)))) {
        return failedWith(error);
      }
      // ReplaceFileW has no write-through of its own: the file's metadata is flushed here.
      // Best effort, as the content is on the disk already.
      const Handle replaced(CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (replaced.valid()) FlushFileBuffers(replaced.get());
      return Outcome::done();
    }
    if (!MoveFileExW(systemPath(temporary).c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return failedWith(GetLastError());
    }
    return Outcome::done();
  }

  // Windows has no other user's file that the user may not remove but may replace; a
  // read-only copy left from before is made removable.
  bool nameHeldByAnother(const fs::path& path) override {
    SetFileAttributesW(systemPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    return false;
  }

  void remove(const fs::path& path) override { DeleteFileW(systemPath(path).c_str()); }

  void link(const fs::path& existing, const fs::path& name) override {
    if (!CreateHardLinkW(systemPath(name).c_str(), systemPath(existing).c_str(), nullptr)) {
      throwLastError();
    }
  }

  // The sharing of a file being rewritten keeps a second rewrite out.
  std::unique_ptr<RewriteTurn> rewriteTurn(const FileFacts&) override { return nullptr; }

 private:
  WindowsFileCalls calls_;
};

}  // namespace

WindowsFileCalls systemWindowsFileCalls() {
  WindowsFileCalls calls;
  calls.writeFile = [](void* handle, const char* bytes, unsigned long size,
                       unsigned long& written) -> unsigned long {
    DWORD count = 0;
    const BOOL done = WriteFile(static_cast<HANDLE>(handle), bytes, size, &count, nullptr);
    written = count;
    return done ? 0 : GetLastError();
  };
  calls.flushFile = [](void* handle) -> unsigned long {
    return FlushFileBuffers(static_cast<HANDLE>(handle)) ? 0 : GetLastError();
  };
  calls.setEndOfFile = [](void* handle) -> unsigned long {
    return SetEndOfFile(static_cast<HANDLE>(handle)) ? 0 : GetLastError();
  };
  calls.replaceFile = [](const fs::path& replaced, const fs::path& replacement) -> unsigned long {
    return ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr)
               ? 0
               : GetLastError();
  };
  return calls;
}

std::unique_ptr<FilePrimitives> windowsFilePrimitives(WindowsFileCalls calls) {
  return std::make_unique<WindowsPrimitives>(std::move(calls));
}

std::unique_ptr<FilePrimitives> systemFilePrimitives() {
  return windowsFilePrimitives(systemWindowsFileCalls());
}

}  // namespace payroll::detail
