#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace payroll {

// The encodings a payroll file may be in. The payroll is read as bytes: UTF-8 and the
// single-byte encodings pass through as they are, UTF-16 is read as UTF-8 and written back
// as UTF-16.
enum class TextEncoding { Utf8, Windows1252, Latin1, Utf16Le, Utf16Be };

// The encoding of a name as the --encoding option takes it ("utf-8", "windows-1252",
// "latin-1", "utf-16le", "utf-16be"), any letter case; nothing for another name.
std::optional<TextEncoding> encodingNamed(std::string_view name);
std::string_view encodingName(TextEncoding encoding);
// "utf-8, windows-1252, latin-1, utf-16le and utf-16be", for messages.
std::string encodingNames();

// Text that cannot be decoded in its encoding. what() says what and where, naming the
// byte's offset from the start of the input.
class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an input in its encoding and gives it as the CSV reader takes it: UTF-16 decoded
// to UTF-8 (its byte-order mark as the UTF-8 mark, so the results are written with one),
// every other encoding as it stands. A byte-order mark of UTF-16 at the start decides the
// encoding, whatever was given; without one, the given encoding holds (UTF-8 when none).
// An input not in UTF-16 that holds a NUL byte is refused with an EncodingError naming
// UTF-16 and the option. Works in chunks of a fixed size: memory stays bounded.
class InputDecoder {
 public:
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  InputDecoder(Source source, std::optional<TextEncoding> given);

  // Fills buffer with up to size bytes and returns how many; 0 at the end. Throws EncodingError,
  // and whatever the source throws.
  std::size_t read(char* buffer, std::size_t size);

  // The input's encoding: known after the first read.
  TextEncoding encoding() const noexcept { return encoding_; }

 private:
  bool refill();
  void start();
  std::size_t decodeUtf16(char* buffer, std::size_t size);
  [[noreturn]] void throwNul(std::size_t at) const;

  Source source_;
  TextEncoding encoding_;
  bool given_;
  bool started_ = false;
  bool ended_ = false;
  std::vector<char> raw_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t offset_ = 0;  // the input's bytes before raw_
  // A decoded character's bytes that the caller's buffer had no room for.
  char pending_[4] = {};
  std::size_t pendingStart_ = 0;
  std::size_t pendingEnd_ = 0;
};

// Writes text given as UTF-8 (or in a single-byte encoding, as it stands) in the output's
// encoding through write: UTF-16 encoded from UTF-8, a sequence split between two writes
// joined, a byte that is no UTF-8 written as U+FFFD; everything else as it stands.
class OutputEncoder {
 public:
  using Write = std::function<void(std::string_view)>;

  OutputEncoder(TextEncoding encoding, Write write);
  void write(std::string_view text);
  // Writes what a sequence cut short at the end left (as U+FFFD).
  void finish();

 private:
  void put(std::uint32_t codePoint);

  TextEncoding encoding_;
  Write write_;
  std::string pending_;  // the start of a UTF-8 sequence the last write ended in
  std::string out_;
};

// The length of the valid UTF-8 sequence at the start of text and its code point; 0 when
// text starts with a byte that begins no valid sequence, or with a sequence cut short.
std::size_t utf8SequenceAt(std::string_view text, std::uint32_t& codePoint);

}  // namespace payroll
