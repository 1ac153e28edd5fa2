/*
 * Maps encoding names and converts text between the input's encoding and UTF-8, and back again.
 * InputDecoder fills a fixed buffer from its source and checks the first bytes for a byte-order
 * mark. It then either hands bytes over unchanged after refusing any NUL, or decodes UTF-16 units
 * into UTF-8, keeping the bytes of a character that did not fit one call for the next.
 * OutputEncoder passes text through unless the output is UTF-16; there it holds back a UTF-8
 * sequence split across write calls, and finish turns one still held into U+FFFD.
 */
#include "cli/text_encoding.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace payroll {

namespace {

constexpr std::size_t ChunkBytes = 64 * 1024;

struct NamedEncoding {
  std::string_view name;
  TextEncoding encoding;
};
constexpr std::array<NamedEncoding, 5> Encodings{{
    {"utf-8", TextEncoding::Utf8},
    {"windows-1252", TextEncoding::Windows1252},
    {"latin-1", TextEncoding::Latin1},
    {"utf-16le", TextEncoding::Utf16Le},
    {"utf-16be", TextEncoding::Utf16Be},
}};

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isUtf16(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
}

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence a lead byte begins, 0 for a byte that begins none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether text is the start of a sequence that more bytes could complete.
bool isCutShort(std::string_view text) {
  // Called on a non-empty text that utf8SequenceAt refused: true when the lead byte promises more
  // bytes than the text has and each byte present after it is a continuation byte.
  const std::size_t length = sequenceLength(static_cast<unsigned char>(text.front()));
  if (length <= text.size()) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

void appendUtf8(std::uint32_t codePoint, char* out, std::size_t& length) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    length = 1;
  } else if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    length = 2;
  } else if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    length = 3;
  } else {
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    length = 4;
  }
}

}  // namespace

std::optional<TextEncoding> encodingNamed(std::string_view name) {
  for (const NamedEncoding& candidate : Encodings) {
    // Only the given name is lowered, which works because every name in the table is lower-case:
    // 'UTF-8' matches.
    if (candidate.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), candidate.name.begin(),
                   [](char a, char b) { return lower(a) == b; })) {
      return candidate.encoding;
    }
  }
  return std::nullopt;
}

std::string_view encodingName(TextEncoding encoding) {
  for (const NamedEncoding& candidate : Encodings) {
    if (candidate.encoding == encoding) return candidate.name;
  }
  return "utf-8";
}

std::string encodingNames() {
  std::string names;
  for (std::size_t i = 0; i < Encodings.size(); ++i) {
    if (i > 0) names.append(i + 1 == Encodings.size() ? " and " : ", ");
    names.append(Encodings[i].name);
  }
  return names;
}

// Returns the sequence's length and sets codePoint, or returns 0, leaving codePoint as it was, for
// empty, invalid or cut-short text; isCutShort tells the last case apart.
std::size_t utf8SequenceAt(std::string_view text, std::uint32_t& codePoint) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t length = sequenceLength(byte(0));
  if (length == 0 || length > text.size()) return 0;
  if (length == 1) {
    codePoint = byte(0);
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
  }
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
  const unsigned char second = byte(1);
  if ((byte(0) == 0xE0 && second < 0xA0) || (byte(0) == 0xED && second > 0x9F) ||
      (byte(0) == 0xF0 && second < 0x90) || (byte(0) == 0xF4 && second > 0x8F)) {
    return 0;
  }
  // The lead byte keeps its low 7 - length bits (0x7F >> length): C3 A9 gives (0x03 << 6) | 0x29 =
  // 0xE9.
  std::uint32_t value = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  codePoint = value;
  return length;
}

InputDecoder::InputDecoder(Source source, std::optional<TextEncoding> given)
    : source_(std::move(source)),
      encoding_(given.value_or(TextEncoding::Utf8)),
      given_(given.has_value()),
      raw_(ChunkBytes) {}

// Moves the unread bytes to the front and adds the consumed ones to offset_, so that byte numbers
// in messages count from the input's start, then fills the free tail; a source that returns 0 ends
// the input for good.
bool InputDecoder::refill() {
  if (ended_) return false;
  if (position_ > 0) {
    std::memmove(raw_.data(), raw_.data() + position_, filled_ - position_);
    offset_ += position_;
    filled_ -= position_;
    position_ = 0;
  }
  const std::size_t got = source_(raw_.data() + filled_, raw_.size() - filled_);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  filled_ += got;
  return true;
}

void InputDecoder::start() {
  started_ = true;
  // A byte-order mark needs two bytes, so the source is read until two are there or the input
  // ends.
  while (filled_ < 2 && refill()) {
  }
  const std::string_view start(raw_.data(), filled_);
  // The mark itself stays in the text: decoded, it becomes the UTF-8 mark.
  if (start.starts_with("\xFF\xFE")) {
    // A UTF-16 mark overrides any encoding the caller gave, while a UTF-8 mark overrides only a
    // given UTF-16.
    encoding_ = TextEncoding::Utf16Le;
  } else if (start.starts_with("\xFE\xFF")) {
    encoding_ = TextEncoding::Utf16Be;
  } else if (start.starts_with("\xEF\xBB") && isUtf16(encoding_)) {
    // A UTF-8 mark on a file said to be UTF-16: the mark decides.
    encoding_ = TextEncoding::Utf8;
  }
}

// Counts NULs among the unread bytes by the parity of their place in the whole input; one parity
// holding more than twice the other picks the hint, so 40 odd against 3 even suggests
// little-endian. at indexes the buffer.
void InputDecoder::throwNul(std::size_t at) const {
  // UTF-16 text of Latin letters has a NUL in every other byte: after the letter in
  // little-endian order, before it in big-endian.
  std::size_t odd = 0;
  std::size_t even = 0;
  for (std::size_t i = position_; i < filled_; ++i) {
    if (raw_[i] == '\0') ++(((offset_ + i) % 2 == 1) ? odd : even);
  }
  std::string message = "the input has a NUL byte at byte " + std::to_string(offset_ + at) +
                        ": it is no text in " + std::string(encodingName(encoding_)) + ". ";
  if (odd > 2 * even) {
    message += "It looks like UTF-16 little-endian without a byte-order mark: -e utf-16le reads it";
  } else if (even > 2 * odd) {
    message += "It looks like UTF-16 big-endian without a byte-order mark: -e utf-16be reads it";
  } else {
    message += "If it is UTF-16 without a byte-order mark, -e utf-16le or -e utf-16be reads it";
  }
  throw EncodingError(message);
}

std::size_t InputDecoder::read(char* buffer, std::size_t size) {
  if (!started_) start();
  if (size == 0) return 0;
  if (isUtf16(encoding_)) return decodeUtf16(buffer, size);
  // Hands over at most what the buffer holds, so fewer than size bytes may come before the end; 0
  // means the input has ended.
  if (position_ == filled_ && !refill()) return 0;
  const std::size_t count = std::min(size, filled_ - position_);
  const char* from = raw_.data() + position_;
  // A NUL in the bytes about to be handed over throws, so text read without UTF-16 decoding never
  // holds one.
  if (const void* nul = std::memchr(from, '\0', count)) {
    throwNul(static_cast<std::size_t>(static_cast<const char*>(nul) - raw_.data()));
  }
  std::memcpy(buffer, from, count);
  position_ += count;
  return count;
}

std::size_t InputDecoder::decodeUtf16(char* buffer, std::size_t size) {
  const bool big = encoding_ == TextEncoding::Utf16Be;
  const auto unitAt = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(raw_[at]);
    const auto second = static_cast<unsigned char>(raw_[at + 1]);
    return static_cast<std::uint32_t>(big ? (first << 8) | second : (second << 8) | first);
  };
  std::size_t done = 0;
  // A character's UTF-8 bytes that did not fit the caller's last buffer come first.
  while (pendingStart_ < pendingEnd_ && done < size) buffer[done++] = pending_[pendingStart_++];
  while (done < size) {
    // At least four bytes are kept in view, enough for a surrogate pair, until the input ends;
    // from then on what is left is decoded.
    if (filled_ - position_ < 4 && !ended_) {
      refill();
      continue;
    }
    const std::size_t left = filled_ - position_;
    if (left == 0) break;
    if (left == 1) {
      throw EncodingError("the input ends inside a UTF-16 character at byte " +
                          std::to_string(offset_ + position_));
    }
    std::uint32_t codePoint = unitAt(position_);
    std::size_t units = 1;
    // A high surrogate joins a following low one: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600.
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && left >= 4) {
      const std::uint32_t low = unitAt(position_ + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        units = 2;
      }
    }
    // A low surrogate alone, or a high one with no low after it, including one in the last two
    // bytes, is refused.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
      throw EncodingError("the input has a lone UTF-16 surrogate at byte " +
                          std::to_string(offset_ + position_));
    }
    position_ += 2 * units;
    std::size_t length = 0;
    // pending_ is empty here, since this point is reached only after the copies drained it, so
    // overwriting it loses nothing.
    appendUtf8(codePoint, pending_, length);
    pendingStart_ = 0;
    pendingEnd_ = length;
    while (pendingStart_ < pendingEnd_ && done < size) buffer[done++] = pending_[pendingStart_++];
  }
  return done;
}

OutputEncoder::OutputEncoder(TextEncoding encoding, Write write)
    : encoding_(encoding), write_(std::move(write)) {}

void OutputEncoder::put(std::uint32_t codePoint) {
  const auto unit = [&](std::uint32_t value) {
    const char high = static_cast<char>(value >> 8);
    const char low = static_cast<char>(value & 0xFF);
    if (encoding_ == TextEncoding::Utf16Be) {
      out_.push_back(high);
      out_.push_back(low);
    } else {
      out_.push_back(low);
      out_.push_back(high);
    }
  };
  if (codePoint >= 0x10000) {
    codePoint -= 0x10000;
    unit(0xD800 + (codePoint >> 10));
    unit(0xDC00 + (codePoint & 0x3FF));
  } else {
    unit(codePoint);
  }
}

void OutputEncoder::write(std::string_view text) {
  if (!isUtf16(encoding_)) {
    write_(text);
    return;
  }
  // joined holds the bytes held back from the last call followed by this text; it lives to the end
  // of the call, since text views it.
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_ + std::string(text);
    pending_.clear();
    text = joined;
  }
  out_.clear();
  while (!text.empty()) {
    std::uint32_t codePoint = 0;
    std::size_t length = utf8SequenceAt(text, codePoint);
    // A cut-short tail is held for the next call; any other invalid byte becomes U+FFFD, and only
    // that byte is skipped.
    if (length == 0) {
      if (isCutShort(text)) {
        pending_.assign(text);
        break;
      }
      codePoint = 0xFFFD;
      length = 1;
    }
    put(codePoint);
    text.remove_prefix(length);
  }
  if (!out_.empty()) write_(out_);
}

// A tail still held at the end can no longer complete, so it is written as one U+FFFD.
void OutputEncoder::finish() {
  if (pending_.empty()) return;
  pending_.clear();
  out_.clear();
  put(0xFFFD);
  write_(out_);
}

}  // namespace payroll
