/*
 * Parses CSV incrementally from a pull source through a fixed 64 KiB buffer, and writes fields,
 * rows and preambles that the reader reads back the same way. readRow calls start once to take the
 * byte-order mark and separator line and to settle the separator, then reads each field either
 * through the quoted loop or through takeRun. Both paths move the shared cursor position_ over
 * buffer_, call refill for more bytes, and count every byte against the row limit. Quoted fields
 * also copy their bytes as they stood into raw_, with offsets in rawFields_, so that rawField can
 * return them.
 */
#include "cli/csv.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/ascii.hpp"

namespace payroll {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view SeparatorLine = "sep=";
// refill moves unread bytes to the front but never grows the buffer, so the lookahead in start and
// the header scan in findSeparator are limited to this size.
constexpr std::size_t BufferBytes = 64 * 1024;

}  // namespace

CsvError::CsvError(std::uint64_t line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message),
      line_(line),
      message_(message) {}

CsvReader::CsvReader(Source source, std::size_t maxRowBytes)
    : CsvReader(std::move(source), Options{.maxRowBytes = maxRowBytes}) {}

CsvReader::CsvReader(Source source, const Options& options)
    : source_(std::move(source)), options_(options), buffer_(BufferBytes) {}

std::string_view CsvReader::rawField(std::size_t i) const noexcept {
  // Fields beyond maxFields were counted but have no entry, so they read as empty; an unquoted
  // field stood exactly as its value.
  if (i >= std::min(fieldCount_, options_.maxFields)) return {};
  const RawField& field = rawFields_[i];
  if (!field.quoted) return (*fields_)[i];
  return std::string_view(raw_).substr(field.begin, field.end - field.begin);
}

// Makes at least count bytes available from position_ unless the input ends first.
bool CsvReader::refill(std::size_t count) {
  // Each pass shifts unread bytes to the front before reading, e.g. position_ 65535 and filled_
  // 65536 with count 2 leaves one byte at index 0 and reads into the rest; after a zero read
  // ended_ stops further calls to the source.
  while (filled_ - position_ < count && !ended_) {
    if (position_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + position_, filled_ - position_);
      filled_ -= position_;
      position_ = 0;
    }
    const std::size_t got = source_(buffer_.data() + filled_, buffer_.size() - filled_);
    if (got == 0) {
      ended_ = true;
    }
    filled_ += got;
  }
  return filled_ - position_ >= count;
}

int CsvReader::peek() {
  // Refills only when nothing is left unread, so most calls are a single buffer lookup.
  if (position_ == filled_ && !refill(1)) {
    return End;
  }
  return static_cast<unsigned char>(buffer_[position_]);
}

int CsvReader::peekSecond() {
  // End when only one byte remains, so a quote that is the input's last byte is taken as closing.
  if (!refill(2)) {
    return End;
  }
  return static_cast<unsigned char>(buffer_[position_ + 1]);
}

bool CsvReader::atLineEnd() {
  const int c = peek();
  return c == '\n' || c == '\r';
}

// The caller has just seen a line end at position_ through peek; only the first line end of the
// input is recorded, and "\r\n" counts as one line.
void CsvReader::skipLineEnd() {
  std::string_view lineEnd = "\n";
  if (buffer_[position_++] == '\r') {
    lineEnd = "\r";
    if (peek() == '\n') {
      ++position_;
      lineEnd = "\r\n";
    }
  }
  if (!lineEndSeen_) {
    lineEndSeen_ = true;
    format_.lineEnd = lineEnd;
  }
  ++line_;
}

// The byte-order mark, the separator line, and the separator itself, before the first row.
void CsvReader::start() {
  started_ = true;
  // The mark is recognised only when at least its three bytes are available.
  if (refill(ByteOrderMark.size()) &&
      std::string_view(buffer_.data() + position_, ByteOrderMark.size()) == ByteOrderMark) {
    position_ += ByteOrderMark.size();
    format_.byteOrderMark = true;
  }
  std::optional<char> named;
  // Five bytes, "sep=" and one separator; the sixth must be a line end or the input's end. For
  // "sep=;\r\n" the separator becomes ';', the cursor moves five bytes and skipLineEnd takes
  // "\r\n". A quote or line end cannot be named.
  const std::size_t lineBytes = SeparatorLine.size() + 1;
  if (refill(lineBytes)) {
    const std::string_view start(buffer_.data() + position_, lineBytes);
    const bool sepLine = startsWithIgnoringCase(start, SeparatorLine);
    const bool alone = !refill(lineBytes + 1) || buffer_[position_ + lineBytes] == '\n' ||
                       buffer_[position_ + lineBytes] == '\r';
    const char separator = start.back();
    if (sepLine && alone && separator != '"' && separator != '\n' && separator != '\r') {
      named = separator;
      format_.separatorLine = true;
      position_ += lineBytes;
      if (atLineEnd()) skipLineEnd();
    }
  }
  // Precedence is the option, then a separator line, then a scan of the header; since Options
  // defaults to ',', the scan runs only when the option is set to no value.
  format_.separator = options_.separator ? *options_.separator : named ? *named : findSeparator();
  // takeRun stops an unquoted run at any byte marked here, with one table lookup per byte.
  for (const char c : {format_.separator, '"', '\r', '\n'}) {
    stopsUnquoted_[static_cast<unsigned char>(c)] = true;
  }
}

// The candidate that occurs most often outside quotes in the header line (in the first
// buffer of it), the first of them on a tie, a comma when none occurs. Empty lines before the
// header are skipped, as the rows skip them.
char CsvReader::findSeparator() {
  // scanned is an offset ahead of position_ and nothing is consumed, so the header is still read
  // as the first row.
  std::size_t scanned = 0;
  bool quoted = false;
  bool inHeader = false;
  std::size_t counts[SeparatorCandidates.size()] = {};
  for (;;) {
    if (position_ + scanned == filled_) {
      // Stops once unconsumed bytes fill the whole buffer, as refill could not add more, or when
      // the input ends.
      if (filled_ - position_ == buffer_.size() || !refill(scanned + 1)) break;
    }
    const char c = buffer_[position_ + scanned++];
    if (!inHeader && (c == '\n' || c == '\r')) continue;
    inHeader = true;
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      break;
    } else if (!quoted) {
      const std::size_t which = SeparatorCandidates.find(c);
      if (which != std::string_view::npos) ++counts[which];
    }
  }
  // max_element returns the first of equal maxima, so counts {2, 2, 0, 0} pick ',' by the
  // candidates' order.
  const std::size_t best =
      static_cast<std::size_t>(std::max_element(std::begin(counts), std::end(counts)) - counts);
  return counts[best] == 0 ? ',' : SeparatorCandidates[best];
}

void CsvReader::count(std::size_t bytes) {
  rowBytes_ += bytes;
  // Separators and quotes count but the row's closing line end does not, which lets rowIsEmpty
  // compare rowBytes_ with fieldCount_ - 1.
  if (rowBytes_ > options_.maxRowBytes) {
    throwRowTooLong();
  }
}

void CsvReader::append(std::string* value, std::string_view bytes, bool quoted) {
  // A null value is a field beyond maxFields: its bytes were counted but are dropped, and raw_
  // gets none.
  if (value == nullptr) return;
  value->append(bytes);
  if (quoted) raw_.append(bytes);
}

void CsvReader::takeRun(std::string* value, bool quoted) {
  for (;;) {
    if (position_ == filled_ && !refill(1)) {
      return;
    }
    const char* const begin = buffer_.data() + position_;
    const char* const end = buffer_.data() + filled_;
    const char* stop = begin;
    // Inside quotes the separator is data; line ends still stop the run so that the caller can
    // count lines.
    if (quoted) {
      while (stop != end && *stop != '"' && *stop != '\n' && *stop != '\r') {
        ++stop;
      }
    } else {
      while (stop != end && !stopsUnquoted_[static_cast<unsigned char>(*stop)]) {
        ++stop;
      }
    }
    const auto bytes = static_cast<std::size_t>(stop - begin);
    count(bytes);
    append(value, std::string_view(begin, bytes), quoted);
    position_ += bytes;
    // Reaching end means the buffer ran out mid-run, so the loop refills and continues the same
    // run.
    if (stop != end) {
      return;
    }
  }
}

void CsvReader::throwRowTooLong() const {
  throw CsvError(rowLine_, "row longer than " + std::to_string(options_.maxRowBytes) +
                               " bytes (is a quote left open?)");
}

bool CsvReader::readRow(std::vector<std::string>& fields) {
  if (!started_) {
    start();
  }
  // Empty lines before a row are skipped here, and each still advances line_.
  while (atLineEnd()) {
    skipLineEnd();
  }
  if (peek() == End) {
    return false;
  }

  // Held as an unsigned byte in an int so it compares correctly with peek results, which are 0 to
  // 255 or End.
  const int separator = static_cast<unsigned char>(format_.separator);
  rowLine_ = line_;
  rowBytes_ = 0;
  fieldCount_ = 0;
  raw_.clear();
  // rawField reads unquoted values through this pointer.
  fields_ = &fields;
  for (;;) {
    const bool keep = fieldCount_ < options_.maxFields;
    std::string* value = nullptr;
    if (keep) {
      // The vector grows only past its longest row so far; existing strings are cleared and
      // reused.
      if (fieldCount_ == fields.size()) {
        fields.emplace_back();
      }
      value = &fields[fieldCount_];
      value->clear();
    }
    ++fieldCount_;
    if (peek() == '"') {
      // An unterminated quote is reported at the line where it opened, not at the input's end.
      const std::uint64_t openedOn = line_;
      const std::size_t rawBegin = raw_.size();
      ++position_;
      count(1);
      if (keep) raw_.push_back('"');
      for (;;) {
        takeRun(value, true);
        const int c = peek();
        if (c == End) {
          throw CsvError(openedOn, "unterminated quoted field");
        }
        if (c == '"') {
          // For "a""b" the doubled quote adds one quote to the value and two to raw_; the final
          // lone quote closes the field.
          const bool doubled = peekSecond() == '"';
          position_ += doubled ? 2 : 1;
          count(doubled ? 2 : 1);
          if (!doubled) {
            if (keep) raw_.push_back('"');
            break;
          }
          if (keep) raw_.append("\"\"");
          if (value != nullptr) value->push_back('"');
          continue;
        }
        // A line end inside the quotes is data; a carriage return and line feed count as
        // one line, at the line feed.
        ++position_;
        count(1);
        const char lineEndByte = static_cast<char>(c);
        append(value, std::string_view(&lineEndByte, 1), true);
        // For "\r\n" inside quotes the '\r' sees '\n' next and does not count; the '\n' counts
        // once.
        if (c == '\n' || peek() != '\n') ++line_;
      }
      if (keep) noteRaw(fieldCount_ - 1, {rawBegin, raw_.size(), true});
      const int next = peek();
      if (next == separator) {
        ++position_;
        count(1);
        continue;
      }
      // A closing quote followed by a line end or the input's end falls through to the end of the
      // row.
      if (next != End && !atLineEnd()) {
        throw CsvError(line_, "text after the closing quote of a field");
      }
    } else {
      takeRun(value, false);
      if (keep) noteRaw(fieldCount_ - 1, {0, 0, false});
      const int c = peek();
      if (c == '"') {
        throw CsvError(line_,
                       "quote inside an unquoted field (a field holding quotes must be "
                       "quoted, and its quotes doubled)");
      }
      if (c == separator) {
        ++position_;
        count(1);
        continue;
      }
    }
    // The end of the row: a line end or the end of the input.
    if (peek() != End) {
      skipLineEnd();
    }
    break;
  }
  // Drops strings left from a longer earlier row; fieldCount_ keeps the full count.
  fields.resize(std::min(fieldCount_, options_.maxFields));
  return true;
}

void appendCsvField(std::string& out, std::string_view field, char separator) {
  const char specials[] = {separator, '"', '\r', '\n'};
  // A field like "sep=;" is quoted too: as a first line of its own it would name a separator.
  const bool separatorLike =
      field.size() == SeparatorLine.size() + 1 && startsWithIgnoringCase(field, SeparatorLine);
  const bool quoted =
      field.find_first_of(std::string_view(specials, sizeof specials)) != std::string_view::npos ||
      field.starts_with(ByteOrderMark) || separatorLike;
  if (!quoted) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') {
      out.push_back('"');
    }
    out.push_back(c);
  }
  out.push_back('"');
}

void appendCsvRow(std::string& out, const std::vector<std::string>& fields,
                  const CsvFormat& format) {
  // A lone empty field would otherwise write just a line end, which the reader skips as an empty
  // line.
  if (fields.size() == 1 && fields.front().empty()) {
    out.append("\"\"");
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      out.push_back(format.separator);
    }
    appendCsvField(out, fields[i], format.separator);
  }
  out.append(format.lineEnd);
}

std::string csvPreamble(const CsvFormat& format) {
  std::string out;
  // Same order that start reads them in: the mark first, then the separator line.
  if (format.byteOrderMark) out.append(ByteOrderMark);
  if (format.separatorLine) {
    out.append(SeparatorLine);
    out.push_back(format.separator);
    out.append(format.lineEnd);
  }
  return out;
}

}  // namespace payroll
