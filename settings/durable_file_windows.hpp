#pragma once

// Internal to payroll_settings and its tests: the Windows implementation of
// durable_file.hpp, with the few calls a test must be able to make fail replaceable.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "settings/durable_file.hpp"

namespace payroll::detail {

// The calls of WindowsFiles that a machine cannot be made to fail on purpose (a write that
// meets a full disk, a replace the file system refuses halfway), and a look at the file a
// save holds open while it writes. Each returns 0 or the Windows error code of the call it
// stands for.
struct WindowsFileCalls {
  // WriteFile on `handle` (a HANDLE) of up to `size` bytes; `written` gets the count.
  std::function<unsigned long(void* handle, const char* bytes, unsigned long size,
                              unsigned long& written)>
      writeFile;
  // ReplaceFileW(replaced, replacement, no backup, no flags).
  std::function<unsigned long(const std::filesystem::path& replaced,
                              const std::filesystem::path& replacement)>
      replaceFile;
  // Called after the new content has been written to `file` and before the file is closed;
  // empty unless a test sets it.
  std::function<void(const std::filesystem::path& file)> whileWriting;
};

// The real calls.
WindowsFileCalls systemWindowsFileCalls();

// DurableFiles on Windows, every path as wide characters:
// - A file is read through a handle reopened for reading from one that opened nothing for
//   reading, whose type was checked first (a folder is no file).
// - The new content goes to a temporary file in the same folder, opened so that others may
//   read it and no one else may write it, is flushed to the disk and then replaces the old
//   file with ReplaceFileW, which keeps the old file's attributes and access control list,
//   or becomes the file with MoveFileExW (write-through) when there was none. Temporary
//   files that killed saves left behind are removed first; one that another save is still
//   writing is open without delete sharing and stays.
// - Where no file can be added to the folder or the old file cannot be replaced, the file
//   is rewritten in place, with the same sharing: the new bytes are written over the old
//   ones and the file is cut to their length only afterwards, so that no step leaves an
//   empty file; the old bytes are written back if any step fails. So is a file whose
//   temporary file meets a full disk, when the new text is no longer than the old file.
// - A symbolic link (any reparse point) is replaced itself, and its target left alone.
// Error codes are the system's own (5 access denied, 112 disk full, 32 sharing violation).
class WindowsFiles final : public DurableFiles {
 public:
  explicit WindowsFiles(WindowsFileCalls calls = systemWindowsFileCalls())
      : calls_(std::move(calls)) {}

  bool readFile(const std::filesystem::path& path,
                const std::function<void(ReadableFile& file)>& reader, UnreadFile* unread) override;
  void replace(const std::filesystem::path& path, std::string_view bytes,
               UnreadFile* unread) override;

 private:
  WindowsFileCalls calls_;
};

}  // namespace payroll::detail
