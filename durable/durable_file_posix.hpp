#pragma once

// Internal to payroll_durable and its tests: the durable policy over the POSIX calls, made
// through a table that a test may replace.

#include <memory>
#include <utility>

#include "durable/file_ops.hpp"
#include "durable/file_primitives.hpp"

namespace payroll::detail {

// The primitives on POSIX (file_primitives_posix.cpp):
// - A file is read through a descriptor whose type was checked on an O_PATH descriptor
//   first, so that a device or a FIFO put at the path is never opened.
// - The temporary file is unnamed until it is complete where the file system allows
//   (O_TMPFILE, named through /proc/self/fd), and renamed over the old file. While it has a
//   name its save holds the folder's shared lock; leftovers are removed only under the
//   exclusive one, which no save in progress lets through.
// - The user's rewrites of one file take turns through a lock file in a folder of the
//   user's own (/run/user/<uid> or /tmp/payroll-<uid>), which no other user can hold.
// - A symbolic link is followed, and its target replaced in the target's own folder, when
//   every link on the way and the target's folder belong to the user or to root and the
//   target is a regular file; otherwise the link itself is replaced.
std::unique_ptr<FilePrimitives> posixFilePrimitives(FileOps ops);

// DurableFiles on POSIX.
class PosixFiles final : public DurablePolicy {
 public:
  explicit PosixFiles(FileOps ops = systemFileOps())
      : DurablePolicy(posixFilePrimitives(std::move(ops))) {}
};

}  // namespace payroll::detail
