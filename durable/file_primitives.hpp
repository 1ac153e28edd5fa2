#pragma once

// Internal to payroll_durable and its tests: the small file calls the durable save policy
// (durable_file.cpp) runs over, what each does on every platform. Each platform implements
// them in a source of its own, which CMake picks: file_primitives_posix.cpp over the POSIX
// calls of a FileOps table, file_primitives_windows.cpp over the wide-character Windows
// calls. Nothing here decides what a save does when a call fails; the policy does.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "durable/durable_file.hpp"

namespace payroll::detail {

// What a call that may fail for a reason the policy acts on reports. Every outcome but
// Done carries the IoError code of the failure.
struct Outcome {
  enum Kind {
    Done,
    Exists,       // the name is taken: another name may be tried
    Refused,      // the folder or the file does not let it be done (no permission)
    Unsupported,  // the platform or the file system cannot do it at all
    Failed,       // anything else
  };
  Kind kind = Done;
  int code = 0;

  static Outcome done() { return {}; }
  static Outcome failure(Kind kind, int code) { return {kind, code}; }
  bool ok() const { return kind == Done; }
};

// What stands at a path, a link not followed.
struct FileFacts {
  enum class Type { None, Regular, Folder, Link, Other };
  Type type = Type::None;
  // The file's identity: device and inode, or volume and file index.
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  // What a new file takes over from the file it stands for, in the platform's own terms:
  // the mode bits, owner and group on POSIX; the attributes on Windows (owner 0 there).
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;

  bool regular() const { return type == Type::Regular; }
  bool sameFile(const FileFacts& other) const {
    return device == other.device && index == other.index;
  }
};

// An open file. Closed when destroyed, a failure of that close not looked at.
class OpenFile : public ReadableFile {
 public:
  // ReadableFile::read: a read interrupted by a signal is retried; throws IoError.
  // ReadableFile::size: the size the file had when it was looked at (0 for a new file).

  // Writes up to `size` bytes at the file's position and returns how many were taken,
  // which may be 0; throws IoError. An interrupted write is retried.
  virtual std::size_t write(const char* bytes, std::size_t size) = 0;
  // Moves the position to `offset`; throws IoError.
  virtual void seek(std::uint64_t offset) = 0;
  // Makes the content written so far durable on the disk; throws IoError.
  virtual void flush() = 0;
  // Sets the file's length to `length`, cutting it or extending it with a hole; throws
  // IoError.
  virtual void cut(std::uint64_t length) = 0;
  // The file's length now; throws IoError.
  virtual std::uint64_t currentSize() = 0;
  // Gives the file what `old` passes on (owner and mode, or attributes) before any content
  // is written; throws IoError.
  virtual void takeOver(const FileFacts& old) = 0;
  // The first run of data at or after `offset` and before `end`: true with its start in
  // `data` and its end (a hole or `end`) in `hole`; false when only a hole is left. A file
  // system that cannot tell holes reports all of it as data.
  virtual bool nextData(std::uint64_t offset, std::uint64_t end, std::uint64_t& data,
                        std::uint64_t& hole) = 0;
  // Closes the file, reporting what the system reports only at the close (some file
  // systems report a failed write only there); closed even when that fails. Throws IoError.
  virtual void close() = 0;
};

// A regular file whose type was checked without opening it for reading, so that a device or
// a FIFO at the path is never opened.
class CheckedFile {
 public:
  virtual ~CheckedFile() = default;
  virtual const FileFacts& facts() const = 0;
  // Opens for reading the very file that was checked, whatever stands at its path since;
  // throws IoError.
  virtual std::unique_ptr<OpenFile> openForReading() = 0;
};

// The folder a save writes in, open for the life of the save. Where the platform marks a
// save in progress by a lock on the folder, its calls take and give it; elsewhere they do
// nothing and the platform marks it otherwise (Windows: a temporary file held open without
// delete sharing cannot be removed).
class OpenFolder {
 public:
  virtual ~OpenFolder() = default;  // gives up every lock held
  virtual const std::filesystem::path& path() const = 0;
  std::filesystem::path entry(const std::filesystem::path& name) const { return path() / name; }

  // Marks a save in progress while it has a temporary file with a name; never waits long
  // and goes on unmarked where it cannot be had.
  virtual void lockShared() = 0;
  virtual void unlock() = 0;
  // Makes sure no save is in progress, for the removal of leftovers; false when one may be
  // (nothing is then removed). endRemoval() ends what a true began.
  virtual bool beginRemoval() = 0;
  virtual void endRemoval() = 0;
  // The names in the folder; none where it cannot be listed.
  virtual std::vector<std::filesystem::path> names() = 0;
  // Removes the entry `name` if it is a regular file (a link not followed) that no save in
  // progress holds. Best effort.
  virtual void removeIfRegular(const std::filesystem::path& name) = 0;
  // Creates a file in the folder that has no name until giveName; Unsupported where the
  // platform or the file system has no such files.
  virtual Outcome createUnnamed(std::unique_ptr<OpenFile>& file) = 0;
  // Gives the complete unnamed `file` the name `name` in the folder.
  virtual Outcome giveName(OpenFile& file, const std::filesystem::path& name) = 0;
  // Makes a rename in the folder durable. Best effort.
  virtual void sync() = 0;
};

// Holds the user's turn to rewrite one file in place until destroyed.
class RewriteTurn {
 public:
  virtual ~RewriteTurn() = default;
};

class FilePrimitives {
 public:
  enum class Access { Read, Write, ReadWrite };

  virtual ~FilePrimitives() = default;

  // The file a save of `path` replaces: `path` itself, or the file its links lead to where
  // the platform follows them. A bare name is in the working directory.
  virtual std::filesystem::path fileToReplace(const std::filesystem::path& path) = 0;
  // What stands at `path`, a link not followed; Type::None when nothing does. Throws
  // IoError when it cannot be looked at.
  virtual FileFacts factsOf(const std::filesystem::path& path) = 0;
  // Throws IoError when the entry `file` (described by `facts`) may not be replaced by a
  // save: a file that may not be written (its mark, the user's rights, another program
  // holding it against writers), or where the platform refuses it at once, a folder.
  virtual void refuseUnwritable(const std::filesystem::path& file, const FileFacts& facts) = 0;
  // The regular file at `path` (links followed) checked for reading; null when there is
  // no such file or it is no regular file. Throws IoError when it cannot be looked at.
  virtual std::unique_ptr<CheckedFile> checkForReading(const std::filesystem::path& path) = 0;

  // Opens the folder a save writes in.
  virtual std::unique_ptr<OpenFolder> openFolder(const std::filesystem::path& folder) = 0;
  // Creates a new file at `path` for writing (and reading), failing with Exists when
  // anything has that name; a link there is not followed. Others may read it while it is
  // written and no one else may write it. With `ownerOnly` no one but the owner may open
  // it until takeOver; otherwise it gets what any new file of the user gets.
  virtual Outcome createNew(const std::filesystem::path& path, bool ownerOnly,
                            std::unique_ptr<OpenFile>& file) = 0;
  // Opens the regular file at `path` (a link not followed) only if it is still the file
  // `expected` describes; Refused when the user may not open it so. Throws IoError 5 when
  // another file stands there now.
  virtual Outcome openExisting(const std::filesystem::path& path, Access access,
                               const FileFacts& expected, std::unique_ptr<OpenFile>& file) = 0;
  // Puts the complete, closed `temporary` in the place of `file` in one step, durably;
  // `replacing` says a regular file stands there, whose permissions pass to it where the
  // platform passes them. Refused where the folder or the file does not let it be done.
  virtual Outcome putInPlace(const std::filesystem::path& temporary,
                             const std::filesystem::path& file, bool replacing) = 0;

  // True when a file of another user holds the name `path` and may not be removed; a file
  // the user may remove is made removable.
  virtual bool nameHeldByAnother(const std::filesystem::path& path) = 0;
  // Removes the file at `path`. Best effort.
  virtual void remove(const std::filesystem::path& path) = 0;
  // Gives the file at `existing` the second name `name`; throws IoError.
  virtual void link(const std::filesystem::path& existing, const std::filesystem::path& name) = 0;
  // Waits for the user's turn to rewrite the file `file` describes in place, so that the
  // user's rewrites of one file run one after the other; throws IoError when it does not
  // come in time. Null where the platform orders them otherwise or they cannot be ordered.
  virtual std::unique_ptr<RewriteTurn> rewriteTurn(const FileFacts& file) = 0;
};

// The durable policy over the calls of `primitives`: a DurableFiles of any platform.
class DurablePolicy : public DurableFiles {
 public:
  explicit DurablePolicy(std::unique_ptr<FilePrimitives> primitives)
      : primitives_(std::move(primitives)) {}

  bool readFile(const std::filesystem::path& path,
                const std::function<void(ReadableFile& file)>& reader, UnreadFile* unread) override;
  void replace(const std::filesystem::path& path, std::string_view bytes,
               UnreadFile* unread) override;

 private:
  std::unique_ptr<FilePrimitives> primitives_;
};

// The platform's own calls.
std::unique_ptr<FilePrimitives> systemFilePrimitives();

// True for a name that a save of the file named `target` gives its temporary file:
// `target`, ".saving-" and six letters or digits (temporary_name.hpp's SavingSpelling).
bool isTemporaryName(const std::filesystem::path& name, const std::filesystem::path& target);

}  // namespace payroll::detail
