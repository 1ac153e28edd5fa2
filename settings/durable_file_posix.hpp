#pragma once

// Internal to payroll_settings and its tests: the POSIX implementation of durable_file.hpp,
// making its calls through a table that a test may replace.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "settings/durable_file.hpp"
#include "settings/file_ops.hpp"

namespace payroll::detail {

// DurableFiles on POSIX:
// - A file is read through a descriptor whose type was checked on an O_PATH descriptor
//   first, so that a device or a FIFO put at the path is never opened.
// - The new content goes to a temporary file in the same folder (unnamed until it is
//   complete where the file system allows), is flushed to the disk and renamed over the
//   old file. Temporary files that killed saves left behind are removed first; one that
//   another save still has in progress is never touched.
// - Where no file can be added to the folder or the old one may not be replaced (a folder
//   the user cannot write, a sticky folder), the file is rewritten in place: the old bytes
//   are kept in memory and written back if any step fails. The user's rewrites of one file
//   take turns through a lock file in a folder of the user's own (/run/user/<uid> or
//   /tmp/payroll-<uid>), which no other user can hold. A full disk (ENOSPC, EDQUOT) met by
//   the temporary file is rewritten in place too when the new text fits in the old file.
// - A symbolic link is followed, and its target replaced in the target's own folder, when
//   every link on the way and the target's folder belong to the user or to root and the
//   target is a regular file; otherwise the link itself is replaced.
class PosixFiles final : public DurableFiles {
 public:
  explicit PosixFiles(FileOps ops = systemFileOps()) : ops_(std::move(ops)) {}

  bool readFile(const std::filesystem::path& path,
                const std::function<void(ReadableFile& file)>& reader, UnreadFile* unread) override;
  void replace(const std::filesystem::path& path, std::string_view bytes,
               UnreadFile* unread) override;

 private:
  FileOps ops_;
};

// True for a name that a save of the file named `target` gives its temporary file:
// `target`, ".saving-" and six letters or digits.
bool isTemporaryName(const std::string& name, const std::string& target);

}  // namespace payroll::detail
