#pragma once

// Internal to payroll_durable and its tests: the durable policy over the Windows calls,
// with the few calls a test must be able to make fail, or watch, replaceable.

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "durable/file_primitives.hpp"

namespace payroll::detail {

// The calls of the Windows primitives that a machine cannot be made to fail on purpose (a
// write that meets a full disk, a replace the file system refuses halfway), and looks at
// the file a save holds open while it writes. Each returns 0 or the Windows error code of
// the call it stands for.
struct WindowsFileCalls {
  // WriteFile on `handle` (a HANDLE) of up to `size` bytes; `written` gets the count.
  std::function<unsigned long(void* handle, const char* bytes, unsigned long size,
                              unsigned long& written)>
      writeFile;
  // FlushFileBuffers on `handle`.
  std::function<unsigned long(void* handle)> flushFile;
  // SetEndOfFile on `handle`, at its position.
  std::function<unsigned long(void* handle)> setEndOfFile;
  // ReplaceFileW(replaced, replacement, no backup, no flags), the paths as the system
  // takes them (a long one with its long path prefix).
  std::function<unsigned long(const std::filesystem::path& replaced,
                              const std::filesystem::path& replacement)>
      replaceFile;
  // Called after the new content has been written to `file` and before the file is closed;
  // empty unless a test sets it.
  std::function<void(const std::filesystem::path& file)> whileWriting;
};

// The real calls.
WindowsFileCalls systemWindowsFileCalls();

// The primitives on Windows (file_primitives_windows.cpp), every path as wide characters
// and an absolute one beyond MAX_PATH with the long path prefix, so that names in any
// script and paths of any length work:
// - A file is read through a handle reopened for reading from one that opened nothing for
//   reading, whose type was checked first (a folder is no file).
// - The temporary file is created with a name, opened so that others may read it and no
//   one else may write or remove it: a save in progress keeps its temporary file that way,
//   and leftovers are whatever can be removed. It replaces the old file with ReplaceFileW,
//   which keeps the old file's attributes and access control list, or becomes the file with
//   MoveFileExW (write-through) when there was none.
// - A file being rewritten in place is opened with the same sharing, which keeps a second
//   rewrite out (it fails with a sharing violation).
// - A symbolic link (any reparse point) is replaced itself, and its target left alone.
// Error codes are the system's own (5 access denied, 112 disk full, 32 sharing violation).
std::unique_ptr<FilePrimitives> windowsFilePrimitives(WindowsFileCalls calls);

// DurableFiles on Windows.
class WindowsFiles final : public DurablePolicy {
 public:
  explicit WindowsFiles(WindowsFileCalls calls = systemWindowsFileCalls())
      : DurablePolicy(windowsFilePrimitives(std::move(calls))) {}
};

}  // namespace payroll::detail
