#pragma once

// The settings file "Payroll.fig": its eight items, their order and start values, how each
// is read and written, and its load and save through the platform's DurableFiles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "durable/durable_file.hpp"
#include "durable/io_error.hpp"

namespace payroll {

// The items of the file, one a line, in file order.
enum class SettingsItem { Top, Left, Gross, Other, Dependents, Status, Period, SocialSecurityRate };

// The values of the items. Each starts at the value the program starts with, so a default
// SettingsItems holds the start values: written, they are the eight lines 20, 20, 0.00, 0.00,
// 1, 0, 0, 6.2.
struct SettingsItems {
  std::int32_t top = 20;         // the window's top
  std::int32_t left = 20;        // the window's left
  std::string gross = "0.00";    // Edit1
  std::string other = "0.00";    // Edit6
  std::string dependents = "1";  // Edit7
  std::int32_t status = 0;       // RadioGroup1's index: Single
  std::int32_t period = 0;       // RadioGroup2's index: Weekly
  std::string ssRate = "6.2";    // SSRate

  bool operator==(const SettingsItems&) const = default;
};

// One line of the file: the item it holds, the item's name, and the member of SettingsItems
// that holds its value, an integer or a text.
struct SettingsLine {
  SettingsItem item;
  std::string_view name;
  std::variant<std::int32_t SettingsItems::*, std::string SettingsItems::*> member;
};

// The lines in file order, as the load reads them and the save writes them.
inline constexpr std::array<SettingsLine, 8> SettingsLines{{
    {SettingsItem::Top, "top", &SettingsItems::top},
    {SettingsItem::Left, "left", &SettingsItems::left},
    {SettingsItem::Gross, "gross", &SettingsItems::gross},
    {SettingsItem::Other, "other", &SettingsItems::other},
    {SettingsItem::Dependents, "dependents", &SettingsItems::dependents},
    {SettingsItem::Status, "status", &SettingsItems::status},
    {SettingsItem::Period, "period", &SettingsItems::period},
    {SettingsItem::SocialSecurityRate, "ssRate", &SettingsItems::ssRate},
}};

static_assert(
    [] {
      for (std::size_t i = 0; i < SettingsLines.size(); ++i) {
        if (SettingsLines[i].item != static_cast<SettingsItem>(i)) return false;
      }
      return true;
    }(),
    "SettingsLines lists the items in the order of SettingsItem");

// The most bytes one item may take in the file before the line end that follows it: a text
// item of up to this many bytes, or an integer with the blanks before it and the rest of its
// line. Far beyond anything a box can show, it keeps what a load costs to a few megabytes
// whatever the file's size; an item past it fails the load as a file that cannot be read
// does (IoError FileTooLarge).
inline constexpr std::size_t MaxItemBytes = std::size_t{1} << 20;

// The code of a load that met an item longer than MaxItemBytes: the platform's code for a
// file too large to be handled, reported as "I/O error 223".
inline constexpr int FileTooLarge = 223;

// Receives the items of a load one at a time, in file order, as soon as each is read, so
// that what was read before a bad item stays applied.
class SettingsReceiver {
 public:
  virtual ~SettingsReceiver() = default;
  // `item` has just been read into `read`, which also holds the items read before it.
  virtual void itemRead(SettingsItem item, const SettingsItems& read) = 0;
};

// Reads the settings file at `path` (a bare "Payroll.fig" names the working directory's).
// Returns false, calling nothing, when there is no such file or it is not a regular file
// (a folder, a FIFO, a device); such a file is never opened for reading, its type is
// checked first. Otherwise reads the eight items in order and hands each to `receiver`;
// items beyond the end of a short file are empty texts and zero integers. Throws IoError
// "Invalid numeric input" (code 106) at the first integer item that cannot be read,
// IoError FileTooLarge at the first item longer than MaxItemBytes, or an IoError for a file
// that cannot be opened or read. The file is closed on every path; nothing after the eighth
// line is read.
bool readSettingsFile(const std::filesystem::path& path, SettingsReceiver& receiver);

// As above, and records in `unread` the file that the load could not read to its end, or
// clears it when the load read the whole file or found none.
bool readSettingsFile(const std::filesystem::path& path, SettingsReceiver& receiver,
                      UnreadFile& unread);

// Convenience over readSettingsFile: stores each item read into `items`; items not
// reached keep their values.
bool readSettingsFile(const std::filesystem::path& path, SettingsItems& items);

// As readSettingsFile above, reading through `files` in place of the platform's; `unread`
// may be null where no record of an incomplete load is kept.
bool readSettingsFile(DurableFiles& files, const std::filesystem::path& path,
                      SettingsReceiver& receiver, UnreadFile* unread);

// The eight lines of the file, each ended by CR LF: integers in plain decimal, texts byte
// for byte up to their first line break (CR or LF), which no text item can hold.
std::string settingsText(const SettingsItems& items);

// Replaces the file at `path` with the eight lines of `items` through the platform's
// DurableFiles::replace (durable_file.hpp says how a file is replaced).
void writeSettingsFile(const std::filesystem::path& path, const SettingsItems& items);

// As above; when `unread` names the file about to be replaced, the file is first kept as
// "<name>.bad" beside it, and the save fails if that copy cannot be made. A successful save
// clears `unread`.
void writeSettingsFile(const std::filesystem::path& path, const SettingsItems& items,
                       UnreadFile& unread);

// As writeSettingsFile above, writing through `files` in place of the platform's.
void writeSettingsFile(DurableFiles& files, const std::filesystem::path& path,
                       const SettingsItems& items, UnreadFile* unread);

}  // namespace payroll
