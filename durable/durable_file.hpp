#pragma once

// How a file is read and durably replaced: the part of the settings file (and of any file
// saved durably) that knows files, folders and links but nothing of what the file holds.
// The policy is written once (durable_file.cpp) over the small calls of file_primitives.hpp,
// which each platform implements in a source file of its own; the settings format
// (settings/settings_format.hpp) reaches the disk only through DurableFiles.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "durable/io_error.hpp"

namespace payroll {

// Which file, if any, the last load could not read to its end (it could not be opened or
// read, or the format refused what it read), so that the first save that would replace that
// same file keeps a copy of it first. Files are told apart by the platform's identity of a
// file (device and inode, or volume and file index), so a file another program has replaced
// meanwhile is not taken for the one that failed.
class UnreadFile {
 public:
  bool empty() const { return !set_; }
  bool is(std::uint64_t device, std::uint64_t inode) const {
    return set_ && device == device_ && inode == inode_;
  }
  void set(std::uint64_t device, std::uint64_t inode) {
    set_ = true;
    device_ = device;
    inode_ = inode;
  }
  void clear() { set_ = false; }

 private:
  bool set_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// A regular file open for reading, handed to the reader of DurableFiles::readFile.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `size` bytes into `buffer` and returns how many were read: fewer than asked
  // at any time, 0 only at the end of the file. Throws IoError when the read fails.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // The file's size in bytes when it was opened.
  virtual std::uint64_t size() const = 0;
};

class DurableFiles {
 public:
  virtual ~DurableFiles() = default;

  // Opens the regular file at `path` for reading, hands it to `reader` and closes it on
  // every path. Returns false, calling nothing, when there is no such file or it is not a
  // regular file (a folder, a FIFO, a device); such a file is never opened for reading, its
  // type is checked first. A symbolic link is followed. Throws IoError when the file cannot
  // be opened or read; an exception of `reader` goes on. When `unread` is given it names
  // the file afterwards if the file was found but could not be opened or read to the end of
  // `reader`, and is cleared otherwise.
  virtual bool readFile(const std::filesystem::path& path,
                        const std::function<void(ReadableFile& file)>& reader,
                        UnreadFile* unread) = 0;

  // Replaces the file at `path` (a bare name is in the working directory) with `bytes`.
  // - The new file keeps the old one's permissions and, where the platform allows, owner.
  //   A file without write permission is refused (code 5) and kept. A new file gets the
  //   permissions any new file of the user gets, and the user as its owner.
  // - A symbolic link is followed, and its target replaced, only where no one but the user
  //   and the administrator could have made or moved it; any other link, and one that leads
  //   to no regular file, is replaced itself by a new file as above, nothing taken from its
  //   target, and its target left alone.
  // - Where the folder does not let the file be replaced, it is rewritten in place, so that
  //   a kill at any moment leaves a file that loads as the old settings or the new ones.
  //   Rewrites of one file by one user run one after the other, so that the file holds the
  //   old bytes or one save's whole new ones whatever other saves of the user run meanwhile.
  //   A disk (or quota) too full for a new file also has the file rewritten in place, when
  //   the new bytes are no longer than the old file.
  // - When `unread` names the file about to be replaced, that file is first kept as
  //   "<name>.bad" beside it (replacing an older one) with its bytes and permissions, in
  //   memory of a fixed size whatever the file's size, and the save fails if that copy
  //   cannot be made; where a file of another user holds that name and may not be
  //   replaced, the save goes on without the copy. A successful save clears `unread`.
  // - Nothing another user can hold (a lock, a lease) makes a save wait: it ends, saved or
  //   with an IoError, within a second.
  // On any failure the previous file stays exactly as it was, nothing of the save is left
  // and an IoError is thrown.
  virtual void replace(const std::filesystem::path& path, std::string_view bytes,
                       UnreadFile* unread) = 0;
};

// The platform's implementation, for the life of the program.
DurableFiles& platformFiles();

}  // namespace payroll
