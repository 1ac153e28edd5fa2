// The durable save, once for every platform, over the calls of file_primitives.hpp:
// - The new content goes to a temporary file in the target's folder (unnamed until it is
//   complete where the file system allows), is flushed to the disk and put in the old
//   file's place in one step. Temporary files that killed saves left behind are removed
//   first; one that another save still has in progress is never touched.
// - Where no file can be added to the folder or the old one may not be replaced (a folder
//   the user cannot write, a sticky folder), the file is rewritten in place: new bytes
//   first, flushed, and the cut to their length last, so that the file is never shorter
//   than both the old and the new content; the old bytes are kept in memory of a bounded
//   size and written back if any step fails. A full disk met by the temporary file is
//   rewritten in place too when the new text fits in the old file.
// - A file the last load could not read to its end is first kept as "<name>.bad".

#include <algorithm>
#include <optional>
#include <string>

#include "durable/file_primitives.hpp"
#include "durable/temporary_name.hpp"

namespace payroll::detail {

namespace fs = std::filesystem;

namespace {

// The old bytes an in-place rewrite keeps to write back after a failure: all of a file up
// to this size, and of a larger one the part the new bytes overwrite.
constexpr std::uint64_t MaxKeptBytes = 16 * 1024 * 1024;
constexpr std::size_t CopyChunkBytes = 64 * 1024;

fs::path folderOf(const fs::path& file) {
  const fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

void writeAll(OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t count = file.write(bytes.data(), bytes.size());
    // A regular file reports a full disk as an error; a write that takes nothing without
    // one is taken as a full disk too rather than retried for ever.
    if (count == 0) throw IoError(IoError::DiskFull);
    bytes.remove_prefix(count);
  }
}

// Up to `limit` bytes from the file's position on, fewer at the end of the file.
std::string readUpTo(OpenFile& file, std::uint64_t limit) {
  std::string bytes;
  char chunk[16 * 1024];
  while (bytes.size() < limit) {
    const std::size_t count = file.read(chunk, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                   sizeof chunk, limit - bytes.size())));
    if (count == 0) break;
    bytes.append(chunk, count);
  }
  return bytes;
}

// Copies `size` bytes from `from` to `to`, both at offset 0, through a buffer of 64 KiB, and
// leaves a hole in `to` wherever `from` has one that the file system tells. A sparse file
// costs no more to copy than the data it holds. Ends early where `from` ends early.
void copyKeepingHoles(OpenFile& from, OpenFile& to, std::uint64_t size) {
  std::vector<char> chunk(CopyChunkBytes);
  std::uint64_t offset = 0;
  while (offset < size) {
    std::uint64_t data = 0;
    std::uint64_t hole = 0;
    if (!from.nextData(offset, size, data, hole)) break;
    from.seek(data);
    to.seek(data);
    for (std::uint64_t at = data; at < hole;) {
      const std::size_t count =
          from.read(chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                                      hole - at, static_cast<std::uint64_t>(chunk.size()))));
      if (count == 0) return;
      writeAll(to, std::string_view(chunk.data(), count));
      at += count;
    }
    offset = hole;
  }
  // A hole at the end has no data to write: the length makes it.
  to.cut(size);
}

// The temporary file a save writes before it puts it in the file's place. Where the file
// system allows it the file has no name until it is complete, so a save killed while
// writing leaves nothing behind; it is then named just before it takes the file's place.
// Elsewhere it is created under that name. While it has a name the folder's shared lock is
// held. Unless committed, it is closed and removed when it goes out of scope, whatever step
// failed.
class TemporaryFile {
 public:
  TemporaryFile(FilePrimitives& files, OpenFolder& folder, const fs::path& target)
      : files_(files), folder_(folder), names_(target, SavingSpelling) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    file_.reset();
    if (named_) files_.remove(path_);
    folder_.unlock();
  }

  // Creates the empty file.
  Outcome create() {
    Outcome outcome = folder_.createUnnamed(file_);
    if (outcome.kind != Outcome::Unsupported) return outcome;
    folder_.lockShared();
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
      path_ = folder_.entry(names_.next());
      outcome = files_.createNew(path_, false, file_);
      if (outcome.ok()) named_ = true;
      if (outcome.kind != Outcome::Exists) return outcome;
    }
    return outcome;
  }

  OpenFile& file() { return *file_; }
  const fs::path& path() const { return path_; }

  // Gives the complete file its temporary name.
  Outcome name() {
    if (named_) return Outcome::done();
    folder_.lockShared();
    Outcome outcome;
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
      path_ = folder_.entry(names_.next());
      outcome = folder_.giveName(*file_, path_);
      if (outcome.ok()) named_ = true;
      if (outcome.kind != Outcome::Exists) return outcome;
    }
    return outcome;
  }

  void close() {
    const std::unique_ptr<OpenFile> file = std::move(file_);
    file->close();
  }

  // Once in the file's place the file is the file and must stay.
  void commit() {
    named_ = false;
    folder_.unlock();
  }

 private:
  FilePrimitives& files_;
  OpenFolder& folder_;
  TemporaryNames names_;
  fs::path path_;
  std::unique_ptr<OpenFile> file_;
  bool named_ = false;
};

// Removes the temporary files of the file named `target` that no save has in progress.
// Best effort.
void removeLeftovers(OpenFolder& folder, const fs::path& target) {
  if (!folder.beginRemoval()) return;
  for (const fs::path& name : folder.names()) {
    if (isTemporaryName(name, target)) folder.removeIfRegular(name);
  }
  folder.endRemoval();
}

// Writes `content` to a temporary file in `folder` and puts it in the place of `file`
// (a regular file described by `old`, or none). Returns Done, or Refused with its code
// when the folder does not let the file be added or the old one be replaced; throws for
// every other failure. Nothing of the temporary file is left either way.
Outcome replaceWithTemporary(FilePrimitives& files, OpenFolder& folder, const fs::path& file,
                             std::string_view content, const FileFacts* old) {
  TemporaryFile temporary(files, folder, file.filename());
  if (const Outcome created = temporary.create(); !created.ok()) {
    if (created.kind == Outcome::Refused) return created;
    throw IoError(created.code);
  }
  if (old != nullptr) temporary.file().takeOver(*old);
  writeAll(temporary.file(), content);
  temporary.file().flush();
  if (const Outcome named = temporary.name(); !named.ok()) {
    if (named.kind == Outcome::Refused) return named;
    throw IoError(named.code);
  }
  temporary.close();
  if (const Outcome placed = files.putInPlace(temporary.path(), file, old != nullptr);
      !placed.ok()) {
    if (placed.kind == Outcome::Refused) return placed;
    throw IoError(placed.code);
  }
  temporary.commit();
  return Outcome::done();
}

// Keeps `file` open at `from` as the file at `copy`, with what `old` passes on, replacing
// an older copy. On failure nothing of the new copy is left.
void writeCopy(FilePrimitives& files, const fs::path& copy, OpenFile& from, const FileFacts& old) {
  files.remove(copy);
  std::unique_ptr<OpenFile> to;
  if (const Outcome created = files.createNew(copy, true, to); !created.ok()) {
    throw IoError(created.code);
  }
  try {
    to->takeOver(old);
    copyKeepingHoles(from, *to, old.size);
    to->flush();
    const std::unique_ptr<OpenFile> closing = std::move(to);
    closing->close();
  } catch (...) {
    to.reset();
    files.remove(copy);
    throw;
  }
}

// Keeps the file at `file`, which a load could not read to its end, as "<name>.bad". A
// file that can be read is copied, its holes kept as holes and through a buffer of a fixed
// size, so a copy costs little memory whatever the file's size; one that cannot (no read
// permission) is given the copy's name as a second name, which needs no read permission
// and keeps bytes and permissions by being the same file. A file that cannot be read is
// never rewritten in place, so that second name is never changed by a later save.
//
// Where another user's file holds the name and may not be removed, the save goes on
// without the copy: refusing would stop every save for as long as that file stands, and
// lose all that each session typed, where going on loses only the part of the old file
// that its loads reported they could not read.
void keepBadCopy(FilePrimitives& files, const fs::path& file, const FileFacts& old) {
  fs::path copy = file;
  copy += ".bad";
  if (files.nameHeldByAnother(copy)) return;
  std::unique_ptr<OpenFile> from;
  const Outcome opened = files.openExisting(file, FilePrimitives::Access::Read, old, from);
  if (opened.ok()) {
    writeCopy(files, copy, *from, old);
    return;
  }
  if (opened.kind != Outcome::Refused) throw IoError(opened.code);
  files.remove(copy);
  files.link(file, copy);
}

// What an in-place rewrite keeps of the old file to write back: its first bytes and its
// length.
struct KeptBytes {
  std::string head;
  std::uint64_t size = 0;
};

// Writes the kept bytes back into `file`, in the order of the rewrite (the bytes at offset
// 0 first, then the length), so that a kill meanwhile still leaves a file that loads as the
// old one. Best effort: it runs after a step of the rewrite failed, whose error is the one
// reported.
void restore(OpenFile& file, const KeptBytes& previous) {
  try {
    file.seek(0);
    writeAll(file, previous.head);
    file.cut(previous.size);
    file.flush();
  } catch (const IoError&) {
    // The first failure is reported.
  }
}

// Rewrites the regular file `file` in place, for a folder in which it cannot be replaced,
// so that a kill at any moment leaves a file that loads as the old content or as the new:
// the new bytes are written over the old ones from offset 0 and flushed to the disk, and
// only then is the file cut to their length and flushed again. Until the cut the file holds
// the new content followed by the rest of the old bytes, which the load never reads; the
// file is never empty. The old bytes are read first and written back if any later step
// fails (all of them for a file of up to 16 MiB; of a larger one those the new bytes
// overwrite, its length kept). A file that cannot be read as well as written is refused,
// since its bytes could not be restored.
void rewriteInPlace(FilePrimitives& files, const fs::path& file, const FileFacts& old,
                    std::string_view content) {
  std::unique_ptr<OpenFile> opened;
  if (const Outcome outcome =
          files.openExisting(file, FilePrimitives::Access::ReadWrite, old, opened);
      !outcome.ok()) {
    throw IoError(outcome.code);
  }
  KeptBytes previous;
  bool written = false;
  try {
    previous.size = opened->currentSize();
    previous.head =
        readUpTo(*opened, previous.size <= MaxKeptBytes ? previous.size : content.size());
    written = true;
    opened->seek(0);
    writeAll(*opened, content);
    opened->flush();
    if (previous.size > content.size()) {
      opened->cut(content.size());
      opened->flush();
    }
  } catch (...) {
    if (written) restore(*opened, previous);
    opened.reset();
    throw;
  }
  try {
    const std::unique_ptr<OpenFile> closing = std::move(opened);
    closing->close();
  } catch (const IoError&) {
    // Some file systems report a failed write only at the close: the old bytes go back
    // through the file opened again, if it is still the same file.
    std::unique_ptr<OpenFile> again;
    try {
      files.openExisting(file, FilePrimitives::Access::Write, old, again);
    } catch (const IoError&) {
      // Another file stands there now; it is not written.
    }
    if (again) {
      restore(*again, previous);
      again.reset();
    }
    throw;
  }
}

}  // namespace

bool isTemporaryName(const fs::path& name, const fs::path& target) {
  return payroll::isTemporaryName(name, target, SavingSpelling);
}

bool DurablePolicy::readFile(const fs::path& path,
                             const std::function<void(ReadableFile& file)>& reader,
                             UnreadFile* unread) {
  if (unread != nullptr) unread->clear();
  const std::unique_ptr<CheckedFile> checked = primitives_->checkForReading(path);
  if (!checked) return false;
  try {
    const std::unique_ptr<OpenFile> file = checked->openForReading();
    reader(*file);
  } catch (...) {
    if (unread != nullptr) unread->set(checked->facts().device, checked->facts().index);
    throw;
  }
  return true;
}

void DurablePolicy::replace(const fs::path& path, std::string_view content, UnreadFile* unread) {
  FilePrimitives& files = *primitives_;
  const fs::path file = files.fileToReplace(path);
  // A link still standing at `file` is one that is not followed: it is replaced like a
  // missing file, by a new file of the user's own with the permissions of any new file, and
  // nothing of its target counts.
  const FileFacts old = files.factsOf(file);
  const bool replacing = old.regular();
  // A file without write permission is kept as it is, exactly as writing it in place would
  // be refused: the replacement needs only the folder's permission and would otherwise
  // replace a file its owner made read-only.
  if (old.type != FileFacts::Type::None) files.refuseUnwritable(file, old);

  const std::unique_ptr<OpenFolder> folder = files.openFolder(folderOf(file));
  removeLeftovers(*folder, file.filename());

  // What the load could not apply is kept before the file is replaced. A link that is not
  // followed is replaced itself, and the file it leads to stays as it is.
  if (replacing && unread != nullptr && unread->is(old.device, old.index)) {
    keepBadCopy(files, file, old);
  }

  // Why the file is rewritten in place, if it is: a folder that refuses the temporary file
  // or its move into place, or a full disk (or quota) that takes no new file but may still
  // take the new text in the old file's own blocks when it is no longer than the old file,
  // so that the session's inputs are kept. Where the rewrite fails too, the full disk is
  // reported.
  Outcome denied;
  std::optional<IoError> fullDisk;
  try {
    denied = replaceWithTemporary(files, *folder, file, content, replacing ? &old : nullptr);
  } catch (const IoError& error) {
    if (error.code() != IoError::DiskFull || !replacing || content.size() > old.size) throw;
    fullDisk = error;
  }
  if (!denied.ok() || fullDisk) {
    // Only a regular file can be rewritten; a link that is not followed is not written
    // through.
    if (!replacing) throw IoError(denied.code);
    try {
      const std::unique_ptr<RewriteTurn> turn = files.rewriteTurn(old);
      rewriteInPlace(files, file, old, content);
    } catch (const IoError&) {
      if (fullDisk) throw *fullDisk;
      throw;
    }
  }
  folder->sync();
  if (unread != nullptr) unread->clear();
}

}  // namespace payroll::detail

namespace payroll {

DurableFiles& platformFiles() {
  static detail::DurablePolicy files(detail::systemFilePrimitives());
  return files;
}

}  // namespace payroll
