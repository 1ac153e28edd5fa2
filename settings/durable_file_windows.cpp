#include "settings/durable_file_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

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
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }
  // Closes the handle; 0 or the error of CloseHandle. Closed even when that fails.
  DWORD close() {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return CloseHandle(handle) ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// While a save writes, others may read the file and no one else may write it.
constexpr DWORD ShareWithReaders = FILE_SHARE_READ;

bool isNoFile(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY || error == ERROR_BAD_NETPATH;
}

// What is at a path: the entry itself, a link not followed. Opening it reads and writes
// nothing and takes no sharing from anyone.
struct Entry {
  bool exists = false;
  BY_HANDLE_FILE_INFORMATION info{};

  bool folder() const { return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool link() const { return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  bool readOnly() const { return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0; }
  std::uint64_t volume() const { return info.dwVolumeSerialNumber; }
  std::uint64_t index() const {
    return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  std::uint64_t size() const {
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  bool sameFile(const BY_HANDLE_FILE_INFORMATION& other) const {
    return other.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
           other.nFileIndexHigh == info.nFileIndexHigh && other.nFileIndexLow == info.nFileIndexLow;
  }
};

Entry entryAt(const fs::path& path) {
  Handle handle(CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  Entry entry;
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    if (isNoFile(error)) return entry;
    throwError(error);
  }
  if (!GetFileInformationByHandle(handle.get(), &entry.info)) throwLastError();
  entry.exists = true;
  return entry;
}

class HandleFile final : public ReadableFile {
 public:
  HandleFile(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
  std::size_t read(char* buffer, std::size_t size) override {
    DWORD count = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handle_, buffer, asked, &count, nullptr)) throwLastError();
    return count;
  }
  std::uint64_t size() const override { return size_; }

 private:
  HANDLE handle_;
  std::uint64_t size_;
};

void writeAll(const WindowsFileCalls& calls, HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    unsigned long written = 0;
    const auto size = static_cast<unsigned long>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (const unsigned long error = calls.writeFile(handle, bytes.data(), size, written)) {
      throwError(error);
    }
    // A write that takes nothing without an error is taken as a full disk rather than
    // retried for ever.
    if (written == 0) throwError(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
  }
}

std::string readAll(HANDLE handle) {
  std::string bytes;
  char chunk[16 * 1024];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(handle, chunk, sizeof chunk, &count, nullptr)) throwLastError();
    if (count == 0) return bytes;
    bytes.append(chunk, count);
  }
}

void seekTo(HANDLE handle, std::uint64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) throwLastError();
}

// Writes `bytes` over the start of the file and cuts it to their length afterwards, then
// flushes it: the file is never shorter than both the old and the new content while this
// runs.
void overwrite(const WindowsFileCalls& calls, HANDLE handle, std::string_view bytes) {
  seekTo(handle, 0);
  writeAll(calls, handle, bytes);
  if (!SetEndOfFile(handle)) throwLastError();
  if (!FlushFileBuffers(handle)) throwLastError();
}

// Between the file's name and the six random characters of a temporary file's name, as on
// every platform: "Payroll.fig.saving-Ab12Cd".
constexpr std::wstring_view TemporaryInfix = L".saving-";
constexpr std::wstring_view NameAlphabet =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SuffixLength = 6;
constexpr int NameAttempts = 100;

fs::path folderOf(const fs::path& file) {
  const fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(L".") : folder;
}

std::wstring temporaryName(const fs::path& file) {
  static std::mt19937_64 random{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                GetTickCount64() ^ GetCurrentProcessId()};
  std::wstring name = file.filename().wstring() + std::wstring(TemporaryInfix);
  for (std::size_t i = 0; i < SuffixLength; ++i)
    name += NameAlphabet[random() % NameAlphabet.size()];
  return name;
}

bool isTemporaryName(std::wstring_view name, std::wstring_view target) {
  const std::size_t prefix = target.size() + TemporaryInfix.size();
  return name.size() == prefix + SuffixLength && name.substr(0, target.size()) == target &&
         name.substr(target.size(), TemporaryInfix.size()) == TemporaryInfix &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                     [](wchar_t c) { return NameAlphabet.find(c) != std::wstring_view::npos; });
}

// Removes the temporary files that killed saves left beside `file`. Best effort. A save
// in progress holds its temporary file open without delete sharing, so it cannot be removed.
void removeLeftovers(const fs::path& file) {
  const std::wstring target = file.filename().wstring();
  const fs::path folder = folderOf(file);
  const fs::path pattern = folder / (target + std::wstring(TemporaryInfix) + L"*");
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        isTemporaryName(found.cFileName, target)) {
      DeleteFileW((folder / found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The temporary file a save writes: removed when it goes out of scope unless committed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& file) : folder_(folderOf(file)), file_(file) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (handle_.valid()) handle_.close();
    if (named_) DeleteFileW(path_.c_str());
  }

  // Creates the empty file; 0 or the error.
  DWORD create() {
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
      path_ = folder_ / temporaryName(file_);
      handle_.reset(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, ShareWithReaders,
                                nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
      if (handle_.valid()) {
        named_ = true;
        return 0;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return ERROR_FILE_EXISTS;
  }

  HANDLE handle() const { return handle_.get(); }
  const fs::path& path() const { return path_; }
  void close() {
    if (const DWORD error = handle_.close()) throwError(error);
  }
  void commit() { named_ = false; }

 private:
  fs::path folder_;
  fs::path file_;
  fs::path path_;
  Handle handle_;
  bool named_ = false;
};

// The attributes a replaced file passes to the new one.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool notPermitted(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_WRITE_PROTECT;
}

// Writes `content` to a temporary file beside `file` and puts it in the file's place.
// Returns 0, or the error when the folder does not let a file be added or the old file
// be replaced; throws for every other failure. Nothing of the temporary file is left.
DWORD replaceWithTemporary(const WindowsFileCalls& calls, const fs::path& file,
                           std::string_view content, const Entry& old) {
  const bool replacing = old.exists && !old.link();
  TemporaryFile temporary(file);
  if (const DWORD error = temporary.create()) {
    if (notPermitted(error)) return error;
    throwError(error);
  }
  // The old file's attributes (hidden, say), which ReplaceFileW would merge as well; Wine's
  // does not. Times left at 0 stay as they are.
  if (const DWORD kept = old.info.dwFileAttributes & KeptAttributes; replacing && kept != 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = kept;
    if (!SetFileInformationByHandle(temporary.handle(), FileBasicInfo, &basic, sizeof basic)) {
      throwLastError();
    }
  }
  writeAll(calls, temporary.handle(), content);
  if (!FlushFileBuffers(temporary.handle())) throwLastError();
  if (calls.whileWriting) calls.whileWriting(temporary.path());
  temporary.close();
  if (replacing) {
    // The replaced file's attributes and access control list pass to the new one; without
    // a backup name the file is never missing under its name.
    if (const DWORD error = calls.replaceFile(file, temporary.path())) {
      if (notPermitted(error)) return error;
      throwError(error);
    }
    // ReplaceFileW has no write-through of its own: the file's metadata is flushed here.
    // Best effort, as the content is on the disk already.
    Handle replaced(CreateFileW(file.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (replaced.valid()) FlushFileBuffers(replaced.get());
  } else if (!MoveFileExW(temporary.path().c_str(), file.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (notPermitted(error)) return error;
    throwError(error);
  }
  temporary.commit();
  return 0;
}

// Rewrites the regular file `file`, which must still be the file `old` describes, in
// place: for a folder in which it cannot be replaced. The old bytes are read first and
// written back if any later step fails.
void rewriteInPlace(const WindowsFileCalls& calls, const fs::path& file, const Entry& old,
                    std::string_view content) {
  Handle handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, ShareWithReaders, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                            nullptr));
  if (!handle.valid()) throwLastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) throwLastError();
  if (!old.sameFile(info)) throwError(ERROR_ACCESS_DENIED);
  const std::string previous = readAll(handle.get());
  try {
    overwrite(calls, handle.get(), content);
    if (calls.whileWriting) calls.whileWriting(file);
  } catch (...) {
    try {
      overwrite(calls, handle.get(), previous);
    } catch (const IoError&) {
      // The first failure is reported.
    }
    throw;
  }
  if (const DWORD error = handle.close()) throwError(error);
}

// Keeps the file, which a load could not read to its end, as "<name>.bad" beside it: a
// copy of its bytes and attributes, or where it cannot be read a second name of the same
// file.
void keepBadCopy(const fs::path& file) {
  fs::path copy = file;
  copy += L".bad";
  SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (CopyFileW(file.c_str(), copy.c_str(), FALSE)) {
    Handle written(CreateFileW(copy.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!written.valid() || !FlushFileBuffers(written.get())) {
      const DWORD error = GetLastError();
      written.reset();
      DeleteFileW(copy.c_str());
      throwError(error);
    }
    return;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED) throwError(error);
  DeleteFileW(copy.c_str());
  if (!CreateHardLinkW(copy.c_str(), file.c_str(), nullptr)) throwLastError();
}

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
  calls.replaceFile = [](const fs::path& replaced, const fs::path& replacement) -> unsigned long {
    return ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr)
               ? 0
               : GetLastError();
  };
  return calls;
}

bool WindowsFiles::readFile(const fs::path& path,
                            const std::function<void(ReadableFile& file)>& reader,
                            UnreadFile* unread) {
  if (unread != nullptr) unread->clear();
  // Opened for nothing but its type first (a link is followed), so that a folder or a
  // device is never opened for reading.
  Handle checked(CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!checked.valid()) {
    const DWORD error = GetLastError();
    if (isNoFile(error)) return false;
    throwError(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(checked.get(), &info)) throwLastError();
  if (GetFileType(checked.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  Entry entry;
  entry.exists = true;
  entry.info = info;
  try {
    // The very file whose type was checked, whatever has been put at the path since.
    Handle file(ReOpenFile(checked.get(), GENERIC_READ, ShareAll, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid()) throwLastError();
    HandleFile readable(file.get(), entry.size());
    reader(readable);
  } catch (...) {
    if (unread != nullptr) unread->set(entry.volume(), entry.index());
    throw;
  }
  return true;
}

void WindowsFiles::replace(const fs::path& name, std::string_view content, UnreadFile* unread) {
  // The folder of a bare name is the working directory's full path: ReplaceFileW (Wine's at
  // least) fails with ERROR_DIRECTORY on a name without a folder.
  const fs::path path = fs::absolute(name);
  const Entry old = entryAt(path);
  // A folder in the file's place stays as it is.
  if (old.exists && old.folder()) throwError(ERROR_ACCESS_DENIED);
  const bool replacing = old.exists && !old.link();
  if (replacing) {
    // A read-only file is kept as it is, and so is one the user may not write: ReplaceFileW
    // needs only the right to delete it. A file that another program holds open and lets no
    // one write is left to it, as this save lets no one else write while it writes.
    if (old.readOnly()) throwError(ERROR_ACCESS_DENIED);
    Handle writable(CreateFileW(path.c_str(), FILE_WRITE_DATA, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!writable.valid()) {
      const DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) throwError(error);
    }
  }
  removeLeftovers(path);
  if (replacing && unread != nullptr && unread->is(old.volume(), old.index())) keepBadCopy(path);

  DWORD denied = 0;
  try {
    denied = replaceWithTemporary(calls_, path, content, old);
  } catch (const IoError& error) {
    // A full disk that takes no new file may still take the new text in the old file's own
    // clusters, when it is no longer than the old file: rewritten in place, the session's
    // inputs are kept. Where that fails too, the full disk is what is reported.
    if (error.code() != static_cast<int>(ERROR_DISK_FULL) || !replacing ||
        content.size() > old.size()) {
      throw;
    }
    try {
      rewriteInPlace(calls_, path, old, content);
    } catch (const IoError&) {
      throw error;
    }
  }
  if (denied != 0) {
    // Only a regular file can be rewritten; a link is not written through.
    if (!replacing) throwError(denied);
    rewriteInPlace(calls_, path, old, content);
  }
  if (unread != nullptr) unread->clear();
}

}  // namespace payroll::detail

namespace payroll {

DurableFiles& platformFiles() {
  static detail::WindowsFiles files;
  return files;
}

}  // namespace payroll
