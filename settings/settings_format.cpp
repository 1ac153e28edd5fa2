#include "settings/settings_format.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace payroll {

namespace fs = std::filesystem;

namespace {

constexpr int InvalidNumericInput = 106;
constexpr std::size_t MaxTokenBytes = 32;
constexpr std::size_t MaxBufferBytes = 64 * 1024;
// The bytes an item may take before its line feed: MaxItemBytes and the carriage return of
// the line end.
constexpr std::uint64_t ItemBudget = MaxItemBytes + 1;

// Decimal with an optional sign within the signed 32-bit range, or unsigned hexadecimal
// introduced by "$", "x", "X", "0x" or "0X" whose value fits 32 bits and is taken as the bit
// pattern of the result ("$FFFFFFFF" is -1). Leading zeros count toward neither limit.
// This is the grammar of the dependents box's integer reading (readInteger in
// engine/integer_reading.cpp, a layer the settings file does not use), with one difference
// on purpose: here a hexadecimal number may have more than eight digits when its value fits
// 32 bits ("$000000001" is 1), where the dependents box refuses a ninth digit.
std::optional<std::int32_t> parseInteger(std::string_view token) {
  std::string_view digits = token;
  bool hex = false;
  if (!digits.empty() && (digits[0] == '$' || digits[0] == 'x' || digits[0] == 'X')) {
    hex = true;
    digits.remove_prefix(1);
  } else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    hex = true;
    digits.remove_prefix(2);
  }
  if (hex) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars would also take a leading minus sign; hexadecimal is unsigned.
    if (digits[0] == '-' || error != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
  }

  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // The magnitude is gathered in 64 bits and stops growing once past the 32-bit range, so a
  // token of 32 digits cannot overflow it.
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (magnitude <= limit) magnitude = magnitude * 10 + (c - '0');
  }
  if (negative) magnitude = -magnitude;
  if (magnitude < -limit || magnitude >= limit) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

// Buffered reading of the items. The buffer is no larger than the file (and at most
// 64 KiB); reading stops after the last item whatever follows it, and no item may take more
// than MaxItemBytes of the file before its line feed (one more for the carriage return of
// a text of MaxItemBytes), so a load reads a few megabytes at most from a file of any size.
// A text item is given its room before it is appended to, for the rest of the file (up to
// the bound) at once when it goes on past the buffer, instead of doubling as it grows:
// doubling would hold the old and the new copy of a text together, up to three times its
// length.
class ItemReader {
 public:
  ItemReader(ReadableFile& file, std::size_t bufferSize, std::uint64_t fileSize)
      : file_(file), buffer_(bufferSize), fileSize_(fileSize) {}

  void read(std::int32_t& value) { value = integer(); }
  void read(std::string& value) { value = text(); }

 private:
  // Bytes 0 to 32 (blanks, tabs, line breaks) before the number are skipped, so blank lines
  // before a number do not shift it. The number is up to 32 bytes above 32; the rest of its
  // line is skipped. At the end of the file the number is 0.
  std::int32_t integer() {
    itemStart_ = consumed();
    int byte = peek();
    while (byte >= 0 && byte <= 32) {
      ++position_;
      if (consumed() - itemStart_ > ItemBudget) throw IoError(FileTooLarge);
      byte = peek();
    }
    if (byte < 0) return 0;
    char token[MaxTokenBytes];
    std::size_t length = 0;
    while (length < MaxTokenBytes && byte > 32) {
      token[length++] = static_cast<char>(byte);
      ++position_;
      byte = peek();
    }
    skipLine();
    const std::optional<std::int32_t> value = parseInteger(std::string_view(token, length));
    if (!value) throw IoError(InvalidNumericInput, "Invalid numeric input");
    return *value;
  }

  // Every byte up to the line feed that ends the line, which is consumed. A carriage return
  // is never part of a text: before the line feed it is the other half of the line end, and
  // on its own it is dropped while the line goes on. At the end of the file the text is what
  // was read so far, possibly empty.
  std::string text() {
    itemStart_ = consumed();
    std::string result;
    while (available()) {
      const char* begin = buffer_.data() + position_;
      const char* end = buffer_.data() + filled_;
      const auto* lineFeed =
          static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
      const char* stop = lineFeed != nullptr ? lineFeed : end;
      position_ = static_cast<std::size_t>(stop - buffer_.data());
      if (consumed() - itemStart_ > ItemBudget) throw IoError(FileTooLarge);
      makeRoom(result, static_cast<std::size_t>(stop - begin), lineFeed == nullptr);
      appendWithoutCarriageReturns(result, begin, stop);
      if (result.size() > MaxItemBytes) throw IoError(FileTooLarge);
      if (lineFeed != nullptr) {
        ++position_;
        break;
      }
    }
    return result;
  }

  static void appendWithoutCarriageReturns(std::string& to, const char* begin, const char* end) {
    while (begin != end) {
      const auto* carriageReturn =
          static_cast<const char*>(std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)));
      const char* stop = carriageReturn != nullptr ? carriageReturn : end;
      to.append(begin, stop);
      begin = carriageReturn != nullptr ? carriageReturn + 1 : end;
    }
  }

  // Room in `text` for `pending` more bytes from the buffer, reserved before they are
  // appended piece by piece between carriage returns, and, when the line goes on past the
  // buffer, for every byte of the file not yet read, up to the bound of a text. A file that
  // grew since its size was taken makes the text grow as usual.
  void makeRoom(std::string& text, std::size_t pending, bool lineGoesOn) const {
    const std::uint64_t unread = lineGoesOn && fileSize_ > bytesRead_ ? fileSize_ - bytesRead_ : 0;
    const std::uint64_t wanted = std::min<std::uint64_t>(
        text.size() + pending + unread, std::max<std::uint64_t>(text.size() + pending, ItemBudget));
    if (wanted > text.capacity() && wanted <= text.max_size()) {
      text.reserve(static_cast<std::size_t>(wanted));
    }
  }

  void skipLine() {
    while (available()) {
      const char* begin = buffer_.data() + position_;
      const auto* lineFeed =
          static_cast<const char*>(std::memchr(begin, '\n', filled_ - position_));
      position_ =
          lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - buffer_.data()) : filled_;
      if (consumed() - itemStart_ > ItemBudget) throw IoError(FileTooLarge);
      if (lineFeed != nullptr) {
        ++position_;
        return;
      }
    }
  }

  // The bytes of the file consumed so far.
  std::uint64_t consumed() const { return bytesRead_ - filled_ + position_; }

  // The next byte (0 to 255) without consuming it, or -1 at the end of the file.
  int peek() {
    if (!available()) return -1;
    return static_cast<unsigned char>(buffer_[position_]);
  }

  // True when unread bytes are in the buffer, refilling it when it is used up.
  bool available() {
    if (position_ < filled_) return true;
    if (atEnd_) return false;
    const std::size_t count = file_.read(buffer_.data(), buffer_.size());
    position_ = 0;
    filled_ = count;
    bytesRead_ += filled_;
    atEnd_ = count == 0;
    return !atEnd_;
  }

  ReadableFile& file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool atEnd_ = false;
  std::uint64_t fileSize_;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t itemStart_ = 0;  // consumed() where the item being read began
};

// Reads the lines of the file into `items` in file order, telling `receiver` (if any) of each
// item as soon as it has been read.
bool readItems(DurableFiles& files, const fs::path& path, SettingsItems& items,
               SettingsReceiver* receiver, UnreadFile* unread) {
  return files.readFile(
      path,
      [&](ReadableFile& file) {
        const std::uint64_t size = std::max<std::uint64_t>(file.size(), 1);
        ItemReader in(file, static_cast<std::size_t>(std::min<std::uint64_t>(size, MaxBufferBytes)),
                      size);
        for (const SettingsLine& line : SettingsLines) {
          std::visit([&](auto member) { in.read(items.*member); }, line.member);
          if (receiver != nullptr) receiver->itemRead(line.item, items);
        }
      },
      unread);
}

}  // namespace

bool readSettingsFile(DurableFiles& files, const fs::path& path, SettingsReceiver& receiver,
                      UnreadFile* unread) {
  SettingsItems items;
  return readItems(files, path, items, &receiver, unread);
}

bool readSettingsFile(const fs::path& path, SettingsReceiver& receiver) {
  return readSettingsFile(platformFiles(), path, receiver, nullptr);
}

bool readSettingsFile(const fs::path& path, SettingsReceiver& receiver, UnreadFile& unread) {
  return readSettingsFile(platformFiles(), path, receiver, &unread);
}

bool readSettingsFile(const fs::path& path, SettingsItems& items) {
  return readItems(platformFiles(), path, items, nullptr, nullptr);
}

std::string settingsText(const SettingsItems& items) {
  std::string text;
  const auto line = [&text](const auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
      // A line break inside a text would end its line there and shift every later item
      // down; the text is written up to its first one.
      text += std::string_view(value).substr(0, value.find_first_of("\r\n"));
    } else {
      char digits[16];
      const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
      text.append(digits, end);
    }
    text += "\r\n";
  };
  for (const SettingsLine& settingsLine : SettingsLines) {
    std::visit([&](auto member) { line(items.*member); }, settingsLine.member);
  }
  return text;
}

void writeSettingsFile(DurableFiles& files, const fs::path& path, const SettingsItems& items,
                       UnreadFile* unread) {
  files.replace(path, settingsText(items), unread);
}

void writeSettingsFile(const fs::path& path, const SettingsItems& items) {
  writeSettingsFile(platformFiles(), path, items, nullptr);
}

void writeSettingsFile(const fs::path& path, const SettingsItems& items, UnreadFile& unread) {
  writeSettingsFile(platformFiles(), path, items, &unread);
}

}  // namespace payroll
