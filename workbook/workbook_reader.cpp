/*
 * Reads one sheet of an .xlsx or .ods workbook row by row, streaming its XML out of the ZIP
 * archive with libzip and expat. Archive owns the libzip handle and a running count of inflated
 * bytes. XmlPart inflates one part in chunks into an expat parser and forwards its events to an
 * XmlHandler, checking size, ratio and tag-length limits on the way. WorkbookReader::Impl is the
 * handler of the chosen sheet: opening reads the small parts first and then keeps the sheet's
 * XmlPart. Each readRow resumes that parse until a row with content ends; that suspends expat and
 * leaves the row in Impl::row.
 */
#include "workbook/workbook_reader.hpp"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "workbook/shown_number.hpp"

namespace payroll {

namespace {

// The number of bytes inflated per feed. It is also the slack allowed over maxCellBytes when a
// tag's length is bounded, since one chunk may hold the start of a tag.
constexpr std::size_t ChunkBytes = 64 * 1024;
// Namespace processing makes expat join a namespace URI and a local name with this character;
// splitName cuts at its last occurrence.
constexpr char NamespaceSeparator = '|';
// Caps the sheet names kept for the "its sheets" error text. Names past the cap only set a flag,
// which adds ", ...".
constexpr std::size_t MaxSheetsListed = 64;

// Only exact multiples of 1 MiB are printed in MiB: 1048576 gives "1 MiB", while 1000000 gives
// "1000000 bytes".
std::string mebibytes(std::uint64_t bytes) {
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The case folding covers only ASCII letters; every other byte must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// An expat name "namespace|local" split in two; a name without a namespace is all local.
struct Name {
  std::string_view ns;
  std::string_view local;
};

Name splitName(const char* name) {
  std::string_view whole(name);
  const std::size_t bar = whole.rfind(NamespaceSeparator);
  if (bar == std::string_view::npos) return {{}, whole};
  return {whole.substr(0, bar), whole.substr(bar + 1)};
}

// The value of the attribute with this local name (and a namespace ending in nsEnd, when
// given), or nothing.
std::optional<std::string_view> attribute(const char** attributes, std::string_view local,
                                          std::string_view nsEnd = {}) {
  // expat hands the attributes as a null-terminated array of name and value pairs, hence the step
  // of two. The empty default for nsEnd matches any namespace, and no namespace at all.
  for (const char** a = attributes; *a != nullptr; a += 2) {
    const Name name = splitName(a[0]);
    if (name.local == local && name.ns.ends_with(nsEnd)) return std::string_view(a[1]);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Characters after the digits make the whole text fail: "12a" gives nothing, not 12. A sign or
  // blank is refused by from_chars.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// What a parser's owner does with the XML's events.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(Name name, const char** attributes) = 0;
  virtual void end(Name name) = 0;
  virtual void text(std::string_view text) = 0;
};

// The archive and what has been inflated from it so far, shared by its parts.
struct Archive {
  // inflated is summed over every part opened from this archive, so maxUncompressedBytes bounds
  // the whole workbook rather than each part.
  zip_t* zip = nullptr;
  WorkbookLimits limits;
  std::uint64_t inflated = 0;

  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  // The archive is opened read-only, so it is closed and freed without writing anything.
  ~Archive() {
    if (zip != nullptr) zip_discard(zip);
  }

  // The lookup uses flags 0, so the name must match exactly, letter case included.
  bool has(const std::string& part) const { return zip_name_locate(zip, part.c_str(), 0) >= 0; }
};

// One part of the archive (an XML file in it), inflated and parsed a chunk at a time. The
// handler may suspend the parse (suspend()) to hand a row on; parse() then returns, and
// the next call goes on where it stopped. No exception crosses expat: a failure found in a
// handler is kept and thrown once expat has returned.
class XmlPart {
 public:
  XmlPart(Archive& archive, std::string name, XmlHandler& handler)
      : archive_(archive), name_(std::move(name)), handler_(handler) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive.zip, name_.c_str(), 0, &stat) != 0) {
      throw WorkbookError("the workbook has no part " + name_);
    }
    // When libzip does not know the compressed size, 0 is kept; the ratio check in feed then
    // divides by 1.
    compressed_ = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
    file_ = zip_fopen(archive.zip, name_.c_str(), 0);
    if (file_ == nullptr) throw WorkbookError(archiveFailure(zip_get_error(archive.zip)));
    // Namespace processing is on, so element and attribute names arrive as "uri|local".
    parser_ = XML_ParserCreateNS(nullptr, NamespaceSeparator);
    if (parser_ == nullptr) {
      zip_fclose(file_);
      throw std::bad_alloc();
    }
    // The callbacks are static and find this object through expat's user data. XmlPart is neither
    // copied nor moved, so that pointer stays valid.
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &XmlPart::onStart, &XmlPart::onEnd);
    XML_SetCharacterDataHandler(parser_, &XmlPart::onText);
    // A workbook's XML has no document type; one could declare entities that expand to
    // gigabytes.
    XML_SetStartDoctypeDeclHandler(parser_, &XmlPart::onDoctype);
  }
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;
  ~XmlPart() {
    XML_ParserFree(parser_);
    zip_fclose(file_);
  }

  // Parses until the handler suspends (true) or the part ends or stop() is called
  // (false). Throws WorkbookError for damaged XML or a limit met.
  bool parse() {
    while (!done_) {
      XML_Status status;
      // After a suspend, expat must be resumed rather than given new input. The rest of the buffer
      // it holds is parsed first.
      if (suspended_) {
        suspended_ = false;
        status = XML_ResumeParser(parser_);
      } else {
        status = feed();
      }
      // A failure kept by a handler is checked before expat's status. fail() also stops the
      // parser, and that stop would otherwise be reported as damaged XML.
      if (!failure_.empty()) throw WorkbookError(failure_);
      if (status == XML_STATUS_SUSPENDED) {
        suspended_ = true;
        return true;
      }
      if (status == XML_STATUS_ERROR) {
        // stop() makes expat return an error status. stopped_ separates that case from real damage
        // and ends the part quietly.
        if (stopped_) {
          done_ = true;
          break;
        }
        throw WorkbookError("the workbook's part " + name_ +
                            " is damaged: " + XML_ErrorString(XML_GetErrorCode(parser_)) +
                            " at line " + std::to_string(XML_GetCurrentLineNumber(parser_)));
      }
      // Only the parse of the final, empty chunk sets ended_. Until then the loop feeds the next
      // chunk.
      if (ended_) done_ = true;
    }
    return false;
  }

  // Called from the handler: hand the row on.
  void suspend() { XML_StopParser(parser_, XML_TRUE); }
  // Called from the handler: nothing more of this part is wanted.
  void stop() {
    stopped_ = true;
    // This stop cannot be resumed. parse() sees stopped_ and returns false.
    XML_StopParser(parser_, XML_FALSE);
  }
  // Called from the handler: the part cannot be read; the message is thrown.
  void fail(std::string message) {
    // Only the first message is kept, so a later failure cannot replace the cause that stopped the
    // part.
    if (failure_.empty()) failure_ = std::move(message);
    XML_StopParser(parser_, XML_FALSE);
  }
  bool failed() const noexcept { return !failure_.empty(); }
  const std::string& name() const noexcept { return name_; }

 private:
  XML_Status feed() {
    // The chunk is inflated straight into expat's own buffer, so nothing is copied.
    void* buffer = XML_GetBuffer(parser_, static_cast<int>(ChunkBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    const zip_int64_t got = zip_fread(file_, buffer, ChunkBytes);
    if (got < 0) throw WorkbookError(archiveFailure(zip_file_get_error(file_)));
    const auto bytes = static_cast<std::uint64_t>(got);
    read_ += bytes;
    archive_.inflated += bytes;
    const WorkbookLimits& limits = archive_.limits;
    if (archive_.inflated > limits.maxUncompressedBytes) {
      throw WorkbookError("the workbook inflates to more than " +
                          mebibytes(limits.maxUncompressedBytes) + " (a ZIP bomb?)");
    }
    // The ratio is checked only after ratioGraceBytes have come out, so a small part that
    // compresses well passes. For a part of 1000 compressed bytes and a maxRatio of 100, the check
    // trips once 101000 bytes have been read past the grace.
    if (read_ > limits.ratioGraceBytes &&
        read_ / std::max<std::uint64_t>(compressed_, 1) > limits.maxRatio) {
      throw WorkbookError("the workbook's part " + name_ + " inflates more than " +
                          std::to_string(limits.maxRatio) +
                          " times its compressed size (a ZIP bomb?)");
    }
    // expat holds a tag whole until it ends; text it hands on in pieces, which the handler
    // bounds itself.
    sinceEvent_ += bytes;
    // sinceEvent_ counts the bytes fed since the last callback, and each callback resets it to 0.
    // When more than maxCellBytes plus one chunk pass with no event, expat is holding one
    // unfinished tag at least that large.
    if (sinceEvent_ > limits.maxCellBytes + ChunkBytes) {
      throw WorkbookError("the workbook's part " + name_ + " has an XML tag longer than " +
                          mebibytes(limits.maxCellBytes));
    }
    // A read of zero bytes marks the end. The final call tells expat that no more input follows,
    // so an element left open is reported as damage.
    if (got == 0) ended_ = true;
    return XML_ParseBuffer(parser_, static_cast<int>(got), got == 0);
  }

  static std::string archiveFailure(zip_error_t* error) {
    // The three libzip codes for passwords and encryption give one message asking for a file
    // without a password.
    if (zip_error_code_zip(error) == ZIP_ER_NOPASSWD ||
        zip_error_code_zip(error) == ZIP_ER_WRONGPASSWD ||
        zip_error_code_zip(error) == ZIP_ER_ENCRNOTSUPP) {
      return "the workbook is encrypted: save it without a password";
    }
    return std::string("the workbook's archive is damaged: ") + zip_error_strerror(error);
  }

  static void XMLCALL onStart(void* data, const char* name, const char** attributes) {
    auto* self = static_cast<XmlPart*>(data);
    // Each event resets the count of bytes since the last event. Once a failure is kept, no event
    // reaches the handler any more.
    self->sinceEvent_ = 0;
    if (!self->failed()) self->handler_.start(splitName(name), attributes);
  }
  static void XMLCALL onEnd(void* data, const char* name) {
    auto* self = static_cast<XmlPart*>(data);
    self->sinceEvent_ = 0;
    if (!self->failed()) self->handler_.end(splitName(name));
  }
  static void XMLCALL onText(void* data, const char* text, int length) {
    auto* self = static_cast<XmlPart*>(data);
    self->sinceEvent_ = 0;
    if (!self->failed()) {
      self->handler_.text(std::string_view(text, static_cast<std::size_t>(length)));
    }
  }
  // Any document type declaration fails the part. fail() stops expat, and parse() then throws the
  // message.
  static void XMLCALL onDoctype(void* data, const char*, const char*, const char*, int) {
    auto* self = static_cast<XmlPart*>(data);
    self->fail("the workbook's part " + self->name_ + " has a document type declaration");
  }

  Archive& archive_;
  std::string name_;
  XmlHandler& handler_;
  zip_file_t* file_ = nullptr;
  XML_Parser parser_ = nullptr;
  std::uint64_t compressed_ = 0;
  std::uint64_t read_ = 0;
  std::uint64_t sinceEvent_ = 0;
  bool suspended_ = false;
  bool ended_ = false;
  bool done_ = false;
  bool stopped_ = false;
  std::string failure_;
};

// Parses a whole small part (workbook.xml, its relationships, the styles) with a handler
// made of lambdas.
struct LambdaHandler final : XmlHandler {
  // The defaults do nothing, so a caller sets only the events it needs.
  std::function<void(Name, const char**)> onStart = [](Name, const char**) {};
  std::function<void(Name)> onEnd = [](Name) {};
  std::function<void(std::string_view)> onText = [](std::string_view) {};
  void start(Name name, const char** attributes) override { onStart(name, attributes); }
  void end(Name name) override { onEnd(name); }
  void text(std::string_view text) override { onText(text); }
};

// The loop also goes on through suspends, although these handlers never suspend. It returns at the
// end of the part, or it throws.
void parseWhole(Archive& archive, const std::string& part, LambdaHandler& handler) {
  XmlPart xml(archive, part, handler);
  while (xml.parse()) {
  }
}

// The text of a part that is small by nature (an ODS mimetype), at most max bytes.
std::optional<std::string> smallPart(Archive& archive, const char* name, std::size_t max) {
  // Reads at most max bytes, so a longer part is cut rather than refused; a prefix test needs no
  // more. A missing part or a read error gives nothing.
  zip_file_t* file = zip_fopen(archive.zip, name, 0);
  if (file == nullptr) return std::nullopt;
  std::string text(max, '\0');
  const zip_int64_t got = zip_fread(file, text.data(), max);
  zip_fclose(file);
  if (got < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text;
}

// Text of a cell as it is collected, within the limits of a cell and a row.
class TextCollector {
 public:
  // The limits are held by reference. Impl passes its own archive.limits, which lives as long as
  // the collector.
  explicit TextCollector(const WorkbookLimits& limits) : limits_(limits) {}
  // Appends; false (and nothing appended) past a limit.
  bool append(std::string& cell, std::string_view text) {
    // The cell limit is tested before the row limit, so a text that breaks both is reported as a
    // long cell.
    if (cell.size() + text.size() > limits_.maxCellBytes) {
      failure_ = "a cell longer than " + mebibytes(limits_.maxCellBytes);
      return false;
    }
    if (rowBytes_ + text.size() > limits_.maxRowBytes) {
      failure_ = "a row longer than " + mebibytes(limits_.maxRowBytes);
      return false;
    }
    rowBytes_ += text.size();
    cell.append(text);
    return true;
  }
  // Charges bytes to the row without storing them. This serves text that is placed directly, such
  // as a shared string or the repeated copies of an .ods cell.
  bool count(std::size_t bytes) {
    if (rowBytes_ + bytes > limits_.maxRowBytes) {
      failure_ = "a row longer than " + mebibytes(limits_.maxRowBytes);
      return false;
    }
    rowBytes_ += bytes;
    return true;
  }
  // Must be called at the start of each row. A kept failure text stays.
  void newRow() { rowBytes_ = 0; }
  const std::string& failure() const noexcept { return failure_; }

 private:
  const WorkbookLimits& limits_;
  std::size_t rowBytes_ = 0;
  std::string failure_;
};

bool holdsSomething(const std::vector<WorkbookCell>& row) {
  return std::any_of(row.begin(), row.end(),
                     [](const WorkbookCell& cell) { return !cell.text.empty(); });
}

// Trailing empty cells are dropped, so the width of a row ends at its last cell with text.
void dropTrailingEmpty(std::vector<WorkbookCell>& row) {
  while (!row.empty() && row.back().text.empty()) row.pop_back();
}

// Names are quoted and joined by commas: A and B, with more set, give "'A', 'B', ...".
std::string sheetList(const std::vector<std::string>& names, bool more) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ", ";
    list += "'" + name + "'";
  }
  if (more) list += ", ...";
  return list;
}

// ---------------------------------------------------------------------------------------
// .xlsx (Office Open XML)

// Decodes the _xHHHH_ escapes of Office Open XML texts (a carriage return is written
// _x000D_, a literal "_x" as _x005F_x).
void decodeOoxmlEscapes(std::string& text) {
  // Without "_x" in the text there is nothing to decode, so no copy is made.
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned code = 0;
    // An escape is exactly seven bytes: "_x", four hex digits and "_"; anything else is copied as
    // it is. For example, _x00E9_ gives the UTF-8 bytes C3 A9.
    if (text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_' &&
        std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16).ptr ==
            text.data() + i + 6) {
      // Four hex digits cannot pass 0xFFFF, so one to three UTF-8 bytes are always enough.
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
      i += 7;
    } else {
      out += text[i++];
    }
  }
  text = std::move(out);
}

// Whether a number format code shows a date or a time: it has a y, m, d, h or s outside
// quoted text, escapes, fills and brackets ([h] of elapsed hours counts).
bool isDateFormatCode(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = lowerAscii(code[i]);
    if (c == '"') {
      // Quoted literal text is skipped whole. An unclosed quote ends the scan with false.
      i = code.find('"', i + 1);
      if (i == std::string_view::npos) return false;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      // A bracket holds a colour, a condition or a locale and is skipped, unless it starts with h,
      // m or s as in [h] or [mm]: "[Red]0.00" gives false. An unclosed bracket gives false.
      const std::size_t close = code.find(']', i);
      if (close == std::string_view::npos) return false;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      if (!inside.empty() && (lowerAscii(inside[0]) == 'h' || lowerAscii(inside[0]) == 'm' ||
                              lowerAscii(inside[0]) == 's')) {
        return true;
      }
      i = close;
    } else if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') {
      return true;
    }
  }
  return false;
}

bool isBuiltInDateFormat(std::uint64_t id) {
  // Takes these ranges as the built-in format ids that show dates or times. A workbook uses them
  // without declaring a numFmt.
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

// The part a relationship's target names, from the folder of the part that holds it.
std::string resolveTarget(std::string_view folder, std::string_view target) {
  // A leading slash counts from the archive root. The slash is dropped because the names in the
  // archive have none.
  if (target.starts_with('/')) return std::string(target.substr(1));
  std::string path(folder);
  while (target.starts_with("../")) {
    target.remove_prefix(3);
    // Each "../" drops the last folder of path; the search starts before the trailing slash.
    // "xl/worksheets/" with "../sharedStrings.xml" gives "xl/sharedStrings.xml", and "xl/" with
    // "../media/a.xml" gives "media/a.xml".
    const std::size_t slash = path.find_last_of('/', path.size() >= 2 ? path.size() - 2 : 0);
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  return path + std::string(target);
}

// The shared strings, all in one buffer: memory is their bytes and four per string.
class SharedStrings {
 public:
  std::optional<std::string_view> at(std::uint64_t index) const {
    if (index + 1 >= ends_.size()) return std::nullopt;
    // ends_ starts with 0 and holds the end offset of each string, so string i spans from ends_[i]
    // to ends_[i+1]. After adding "ab" and "c", ends_ is {0, 2, 3}, and at(1) is "c".
    return std::string_view(bytes_).substr(ends_[index], ends_[index + 1] - ends_[index]);
  }
  // Appends a string; false past the limit.
  bool add(std::string_view text, std::size_t limit) {
    // The limit counts the text bytes plus four bytes for each offset, the new one included. The
    // offsets are 32-bit, so the bytes must also stay within UINT32_MAX.
    if (bytes_.size() + text.size() + (ends_.size() + 1) * sizeof(std::uint32_t) > limit ||
        bytes_.size() + text.size() > UINT32_MAX) {
      return false;
    }
    bytes_.append(text);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    return true;
  }

 private:
  std::string bytes_;
  std::vector<std::uint32_t> ends_{0};
};

void readSharedStrings(Archive& archive, const std::string& part, SharedStrings& strings) {
  const WorkbookLimits& limits = archive.limits;
  LambdaHandler handler;
  XmlPart* xml = nullptr;
  std::string current;
  int phonetic = 0;  // inside <rPh>: a reading aid, not part of the text
  bool inText = false;
  bool inItem = false;
  // phonetic counts nested rPh elements so that their t elements are left out. Only a t inside an
  // si and outside any rPh is collected, which joins the runs of a rich string into one text.
  handler.onStart = [&](Name name, const char**) {
    if (name.local == "si") {
      inItem = true;
      current.clear();
    } else if (name.local == "rPh") {
      ++phonetic;
    } else if (name.local == "t" && inItem && phonetic == 0) {
      inText = true;
    }
  };
  handler.onEnd = [&](Name name) {
    if (name.local == "si") {
      inItem = false;
      // Escapes are decoded only after all the pieces of the item are joined, so an escape split
      // across expat text events still decodes.
      decodeOoxmlEscapes(current);
      // Every si is added, an empty one too, so each string keeps the index that cells use for it.
      if (!strings.add(current, limits.maxSharedStringsBytes)) {
        xml->fail("the workbook's shared strings take more than " +
                  mebibytes(limits.maxSharedStringsBytes));
      }
    } else if (name.local == "rPh") {
      --phonetic;
    } else if (name.local == "t") {
      inText = false;
    }
  };
  handler.onText = [&](std::string_view text) {
    if (!inText) return;
    if (current.size() + text.size() > limits.maxCellBytes) {
      xml->fail("the workbook has a shared string longer than " + mebibytes(limits.maxCellBytes));
      return;
    }
    current.append(text);
  };
  // xml is set before the first parse, so the lambdas use it only once it points at this part.
  XmlPart part_(archive, part, handler);
  xml = &part_;
  while (part_.parse()) {
  }
}

}  // namespace

// Counts in bijective base 26 from a zero-based column: 0 gives A, 25 gives Z, 26 gives AA, 701
// gives ZZ and 702 gives AAA.
std::string columnName(std::size_t column) {
  std::string name;
  ++column;
  while (column > 0) {
    name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    column = (column - 1) / 26;
  }
  return name;
}

// ---------------------------------------------------------------------------------------

struct WorkbookReader::Impl : XmlHandler {
  Archive archive;
  std::string sheetName;
  std::unique_ptr<XmlPart> sheet;
  WorkbookFormat format = WorkbookFormat::Xlsx;
  std::vector<WorkbookCell> row;
  std::uint64_t rowNumber = 0;  // of the row being read, then of the row returned
  std::uint64_t rowsReturned = 0;
  std::uint64_t repeatsLeft = 0;  // an .ods row repeated: returned again this many times
  // rowEnded sets this, and readRow clears it before each parse. It separates a suspend for a row
  // from any other return.
  bool rowReady = false;
  std::unique_ptr<TextCollector> collector;
  std::string cellText;

  // .xlsx
  SharedStrings sharedStrings;
  // Indexed by position among the cellXfs entries, which is what a cell's s attribute names.
  std::vector<bool> dateStyles;  // by cell format index
  bool dates1904 = false;
  bool inSheetData = false;
  bool inCell = false;
  bool inValue = false;
  bool inInline = false;
  bool inInlineText = false;
  int phonetic = 0;
  std::size_t column = 0;
  // The column that a cell without a usable r gets: one past the previous cell of the row.
  std::size_t nextColumn = 0;
  std::string cellType;
  std::size_t cellStyle = 0;
  std::string value;

  // .ods
  std::string wantedSheet;
  std::vector<std::string> sheetsSeen;
  bool moreSheets = false;
  bool tableFound = false;
  int tableDepth = 0;  // inside the chosen table
  int skipDepth = 0;   // inside content that is no part of a cell's text
  bool odsInCell = false;
  // The number of text:p elements begun in the current cell. Each one after the first adds a
  // newline.
  int paragraphs = 0;
  int inParagraph = 0;
  std::uint64_t rowRepeat = 1;
  std::uint64_t columnRepeat = 1;
  std::size_t emptyPending = 0;  // empty cells not yet placed: they may end the row
  std::string valueType;
  bool errorValue = false;
  // The office value attribute of a date, boolean or number cell. When it is present, it takes the
  // place of the shown text.
  std::optional<std::string> officeValue;
  std::optional<std::string> stringValue;

  explicit Impl(const WorkbookLimits& limits) {
    archive.limits = limits;
    // The collector refers to archive.limits, the copy held by this object, rather than to the
    // caller's limits.
    collector = std::make_unique<TextCollector>(archive.limits);
  }

  // Adds the row number in front of the message and keeps it through the sheet's XmlPart, so sheet
  // must already exist.
  void failRow(const std::string& message) {
    sheet->fail("row " + std::to_string(rowNumber) + ": " + message);
  }

  void open(std::string_view wanted);
  void openXlsx(std::string_view wanted);
  void openOds(std::string_view wanted);

  void start(Name name, const char** attributes) override {
    if (format == WorkbookFormat::Xlsx) {
      xlsxStart(name, attributes);
    } else {
      odsStart(name, attributes);
    }
  }
  void end(Name name) override {
    if (format == WorkbookFormat::Xlsx) {
      xlsxEnd(name);
    } else {
      odsEnd(name);
    }
  }
  void text(std::string_view text) override {
    if (format == WorkbookFormat::Xlsx) {
      // In .xlsx, text inside v goes to value, and text of an inline string goes to cellText.
      if (inValue || inInlineText) collect(inValue ? value : cellText, text);
    } else if (odsInCell && inParagraph > 0 && skipDepth == 0) {
      collect(cellText, text);
    }
  }
  void collect(std::string& into, std::string_view text) {
    if (!collector->append(into, text)) failRow(collector->failure());
  }

  void xlsxStart(Name name, const char** attributes);
  void xlsxEnd(Name name);
  void xlsxCell();
  void odsStart(Name name, const char** attributes);
  void odsEnd(Name name);
  void odsCell();
  void rowEnded(std::uint64_t repeat);
  void place(std::size_t at, CellKind kind, std::string_view text);
};

void WorkbookReader::Impl::open(std::string_view wanted) {
  // The presence of xl/workbook.xml makes the file .xlsx. Otherwise the first 128 bytes of the
  // mimetype part are tested by prefix for .ods.
  if (archive.has("xl/workbook.xml")) {
    format = WorkbookFormat::Xlsx;
    openXlsx(wanted);
    return;
  }
  const std::optional<std::string> mimetype = smallPart(archive, "mimetype", 128);
  if (mimetype && mimetype->starts_with("application/vnd.oasis.opendocument.spreadsheet")) {
    format = WorkbookFormat::Ods;
    openOds(wanted);
    return;
  }
  // An archive, but no workbook: say what it is when it can be told.
  std::string what = "a ZIP archive without a workbook in it";
  // The other archives are told apart only to name them in the refusal, which always ends with the
  // same advice.
  if (archive.has("xl/workbook.bin")) {
    what = "an Excel binary workbook (.xlsb), which payroll-calc cannot read";
  } else if (archive.has("word/document.xml")) {
    what = "a Word document (.docx)";
  } else if (archive.has("ppt/presentation.xml")) {
    what = "a PowerPoint presentation (.pptx)";
  } else if (mimetype && mimetype->starts_with("application/vnd.oasis.opendocument.")) {
    what = "an OpenDocument file that is no spreadsheet (" + *mimetype + ")";
  }
  throw WorkbookError(what + ": save the sheet as .xlsx, .ods or CSV and give that file");
}

void WorkbookReader::Impl::openXlsx(std::string_view wanted) {
  struct Sheet {
    std::string name;
    std::string relation;
  };
  std::vector<Sheet> sheets;
  bool moreSheetsThanListed = false;
  std::optional<Sheet> chosen;
  {
    LambdaHandler handler;
    handler.onStart = [&](Name name, const char** attributes) {
      if (name.local == "workbookPr") {
        const auto flag = attribute(attributes, "date1904");
        // Either "1" or "true" turns on the 1904 date system; no attribute, or any other value,
        // keeps the 1900 system.
        dates1904 = flag && (*flag == "1" || *flag == "true");
      } else if (name.local == "sheet") {
        // The relationship id is the id attribute in a namespace ending in "relationships". A
        // missing name or id becomes an empty string.
        Sheet entry{std::string(attribute(attributes, "name").value_or("")),
                    std::string(attribute(attributes, "id", "relationships").value_or(""))};
        // Sheet names are unique in any letter case.
        if (!chosen && (wanted.empty() || equalsIgnoringCase(entry.name, wanted))) {
          chosen = entry;
        }
        // The list only feeds the error message, so a sheet past the cap can still be chosen.
        if (sheets.size() < MaxSheetsListed) {
          sheets.push_back(std::move(entry));
        } else {
          moreSheetsThanListed = true;
        }
      }
    };
    parseWhole(archive, "xl/workbook.xml", handler);
  }
  if (!chosen) {
    if (sheets.empty()) throw WorkbookError("the workbook has no sheet");
    throw WorkbookError("the workbook has no sheet named '" + std::string(wanted) +
                        "'; its sheets: " +
                        sheetList(
                            [&] {
                              std::vector<std::string> names;
                              for (const Sheet& entry : sheets) names.push_back(entry.name);
                              return names;
                            }(),
                            moreSheetsThanListed));
  }
  sheetName = chosen->name;

  std::string sheetPart;
  std::string stringsPart;
  std::string stylesPart;
  if (archive.has("xl/_rels/workbook.xml.rels")) {
    LambdaHandler handler;
    handler.onStart = [&](Name name, const char** attributes) {
      if (name.local != "Relationship") return;
      const std::string_view id = attribute(attributes, "Id").value_or("");
      const std::string_view type = attribute(attributes, "Type").value_or("");
      // Targets are resolved from "xl/", the folder of workbook.xml.
      const std::string target = resolveTarget("xl/", attribute(attributes, "Target").value_or(""));
      // When several Relationship elements match, the last one wins.
      if (id == chosen->relation) sheetPart = target;
      if (type.ends_with("/sharedStrings")) stringsPart = target;
      if (type.ends_with("/styles")) stylesPart = target;
    };
    parseWhole(archive, "xl/_rels/workbook.xml.rels", handler);
  }
  if (sheetPart.empty()) {
    throw WorkbookError("the workbook does not say where its sheet '" + sheetName + "' is");
  }
  // With no relationship naming them, the usual part names are used when the archive has them.
  if (stringsPart.empty() && archive.has("xl/sharedStrings.xml")) {
    stringsPart = "xl/sharedStrings.xml";
  }
  if (stylesPart.empty() && archive.has("xl/styles.xml")) stylesPart = "xl/styles.xml";

  // A part that is named but missing is skipped. All styles then count as non-date, and an s cell
  // finds no string.
  if (!stylesPart.empty() && archive.has(stylesPart)) {
    // Which cell formats show a date: a built-in date format, or a format of the
    // workbook's own whose code has date or time letters.
    std::vector<std::uint64_t> dateFormats;
    bool inCellFormats = false;
    bool tooMany = false;
    LambdaHandler handler;
    handler.onStart = [&](Name name, const char** attributes) {
      if (name.local == "numFmt") {
        const auto id = parseUnsigned(attribute(attributes, "numFmtId").value_or(""));
        // A custom format id is kept only when its code shows a date, and at most 65536 are kept.
        if (id && isDateFormatCode(attribute(attributes, "formatCode").value_or("")) &&
            dateFormats.size() < 65536) {
          dateFormats.push_back(*id);
        }
      } else if (name.local == "cellXfs") {
        inCellFormats = true;
      } else if (name.local == "xf" && inCellFormats) {
        // An xf without numFmtId counts as format 0, which is no date.
        const auto id = parseUnsigned(attribute(attributes, "numFmtId").value_or("0"));
        const bool date =
            id && (isBuiltInDateFormat(*id) ||
                   std::find(dateFormats.begin(), dateFormats.end(), *id) != dateFormats.end());
        if (dateStyles.size() < 65536) {
          dateStyles.push_back(date);
        } else {
          tooMany = true;
        }
      }
    };
    handler.onEnd = [&](Name name) {
      if (name.local == "cellXfs") inCellFormats = false;
    };
    parseWhole(archive, stylesPart, handler);
    // Throws only after the whole part is parsed, because the handler cannot throw through expat.
    if (tooMany) throw WorkbookError("the workbook has more than 65536 cell formats");
  }
  if (!stringsPart.empty() && archive.has(stringsPart)) {
    // Shared strings are read whole before the sheet, since the sheet's cells refer to them by
    // index.
    readSharedStrings(archive, stringsPart, sharedStrings);
  }
  // Only the sheet part stays open, and readRow drives its parse.
  sheet = std::make_unique<XmlPart>(archive, sheetPart, *this);
}

void WorkbookReader::Impl::openOds(std::string_view wanted) {
  // The sheet's XmlPart exists before the first parse, because odsStart calls sheet->suspend()
  // through it.
  wantedSheet = wanted;
  sheet = std::make_unique<XmlPart>(archive, "content.xml", *this);
  // The sheets follow one another in content.xml: the parse stops at the start of the one
  // wanted, or runs to the end when it is not there.
  if (sheet->parse() && tableFound) return;
  // The other sheets are listed only when a name was asked for and some table was seen. In every
  // other case the workbook is reported as having no sheet.
  if (!wanted.empty() && !sheetsSeen.empty()) {
    throw WorkbookError("the workbook has no sheet named '" + wantedSheet +
                        "'; its sheets: " + sheetList(sheetsSeen, moreSheets));
  }
  throw WorkbookError("the workbook has no sheet");
}

void WorkbookReader::Impl::place(std::size_t at, CellKind kind, std::string_view text) {
  // The message names the last column allowed: with a maxColumns of 16384 it says XFD.
  if (at >= archive.limits.maxColumns) {
    failRow("a cell past the last column, " + columnName(archive.limits.maxColumns - 1));
    return;
  }
  // resize fills the skipped columns with value-initialised cells, and their empty text leaves
  // them empty.
  if (row.size() <= at) row.resize(at + 1);
  row[at].kind = kind;
  row[at].text.assign(text);
}

// A row has ended: it is handed on (repeat times) when it holds something.
void WorkbookReader::Impl::rowEnded(std::uint64_t repeat) {
  // An empty row is not returned, but rowNumber still moves past its repeats. For an empty row
  // repeated 1000 times, 999 are added here, and the next table-row adds one more.
  dropTrailingEmpty(row);
  if (!holdsSomething(row)) {
    rowNumber += repeat - 1;
    return;
  }
  // The limit counts every copy of a repeated row.
  if (rowsReturned + repeat > archive.limits.maxRows) {
    failRow("more rows than a sheet holds (" + std::to_string(archive.limits.maxRows) + ")");
    return;
  }
  rowsReturned += repeat;
  // The row is returned once now; readRow returns it repeatsLeft more times without parsing.
  repeatsLeft = repeat - 1;
  rowReady = true;
  // The suspend returns control to readRow with the row in place. The parse goes on at the next
  // call.
  sheet->suspend();
}

void WorkbookReader::Impl::xlsxStart(Name name, const char** attributes) {
  const std::string_view local = name.local;
  // Everything before sheetData is ignored.
  if (!inSheetData) {
    if (local == "sheetData") inSheetData = true;
    return;
  }
  // Inside a c element only v, the inline string and its t matter. Text under rPh is left out, as
  // in the shared strings.
  if (inCell) {
    if (local == "v") {
      inValue = true;
    } else if (local == "is") {
      inInline = true;
    } else if (local == "rPh") {
      ++phonetic;
    } else if (local == "t" && inInline && phonetic == 0) {
      inInlineText = true;
    }
    return;
  }
  if (local == "row") {
    const auto number = parseUnsigned(attribute(attributes, "r").value_or(""));
    // A row without a readable r gets the number after the previous row's.
    rowNumber = number ? *number : rowNumber + 1;
    row.clear();
    collector->newRow();
    nextColumn = 0;
  } else if (local == "c") {
    inCell = true;
    value.clear();
    cellText.clear();
    column = nextColumn;
    // The column comes from at most four leading upper-case letters of the reference: "AB12" gives
    // 1*26+2=28, so column 27. Without leading letters the cell takes the position after the
    // previous one.
    if (const auto reference = attribute(attributes, "r")) {
      std::size_t letters = 0;
      std::size_t index = 0;
      while (letters < reference->size() && letters < 4 && (*reference)[letters] >= 'A' &&
             (*reference)[letters] <= 'Z') {
        index = index * 26 + static_cast<std::size_t>((*reference)[letters] - 'A' + 1);
        ++letters;
      }
      if (letters > 0) column = index - 1;
    }
    nextColumn = column + 1;
    // A cell without a t attribute is a number.
    cellType = attribute(attributes, "t").value_or("n");
    // A missing or unreadable s gives style 0.
    cellStyle = parseUnsigned(attribute(attributes, "s").value_or("0")).value_or(0);
  }
}

void WorkbookReader::Impl::xlsxEnd(Name name) {
  const std::string_view local = name.local;
  if (!inSheetData) return;
  if (local == "sheetData") {
    inSheetData = false;
    // All the rows lie in sheetData. Stopping here skips the rest of the part, and the next parse
    // returns false.
    sheet->stop();
  } else if (local == "v") {
    inValue = false;
  } else if (local == "is") {
    inInline = false;
  } else if (local == "rPh") {
    --phonetic;
  } else if (local == "t") {
    inInlineText = false;
  } else if (local == "c" && inCell) {
    inCell = false;
    xlsxCell();
  } else if (local == "row") {
    rowEnded(1);
  }
}

void WorkbookReader::Impl::xlsxCell() {
  const auto cell = [&] { return columnName(column) + std::to_string(rowNumber); };
  if (cellType == "s") {
    if (value.empty()) return;
    const auto index = parseUnsigned(value);
    const auto text = index ? sharedStrings.at(*index) : std::nullopt;
    if (!text) {
      failRow("cell " + cell() + " refers to shared string " + value +
              ", which the workbook does not have");
      return;
    }
    // The bytes of a shared string are only counted against the row limit. Its length was already
    // bounded by the cell limit when the strings were read.
    if (collector->count(text->size())) {
      place(column, CellKind::Text, *text);
    } else {
      failRow(collector->failure());
    }
  } else if (cellType == "inlineStr") {
    decodeOoxmlEscapes(cellText);
    place(column, CellKind::Text, cellText);
  } else if (cellType == "str") {
    decodeOoxmlEscapes(value);
    place(column, CellKind::Text, value);
  } else if (cellType == "b") {
    if (value.empty()) return;
    // Any boolean value other than "0" reads as TRUE.
    place(column, CellKind::Boolean, value == "0" ? "FALSE" : "TRUE");
  } else if (cellType == "e") {
    place(column, CellKind::Error, value);
  } else if (cellType == "d") {
    std::string date = value;
    // The "T" becomes a space, and a midnight time is dropped: "2015-12-31T00:00:00" gives
    // "2015-12-31".
    std::replace(date.begin(), date.end(), 'T', ' ');
    if (date.ends_with(" 00:00:00")) date.resize(date.size() - 9);
    place(column, CellKind::Date, date);
  } else {
    if (value.empty()) return;  // a cell with a format and nothing in it
    const std::optional<double> number = parseXmlNumber(value);
    if (!number) {
      failRow("cell " + cell() + " is a number cell holding '" + value.substr(0, 40) + "'");
      return;
    }
    // A number becomes a date only when its style shows a date and serialDateText accepts the
    // serial. Otherwise it is shown as a number.
    if (cellStyle < dateStyles.size() && dateStyles[cellStyle]) {
      if (const auto date = serialDateText(*number, dates1904)) {
        place(column, CellKind::Date, *date);
        return;
      }
    }
    place(column, CellKind::Number, shownNumberText(*number));
  }
}

// .ods (OpenDocument): content.xml holds every sheet, one table:table after another.
void WorkbookReader::Impl::odsStart(Name name, const char** attributes) {
  const std::string_view local = name.local;
  if (tableDepth == 0) {
    // Tables are recognised by their local name and the suffix of the OpenDocument table
    // namespace, whatever prefix the file binds.
    if (local == "table" && name.ns.ends_with(":table:1.0")) {
      const std::string tableName(attribute(attributes, "name").value_or(""));
      // Sheet names are unique in any letter case.
      if (!tableFound && (wantedSheet.empty() || equalsIgnoringCase(tableName, wantedSheet))) {
        sheetName = tableName;
        // tableDepth counts the open elements of the chosen table, with the table itself as 1. The
        // suspend lets openOds return as soon as the table starts.
        tableDepth = 1;
        tableFound = true;
        sheet->suspend();
      } else if (sheetsSeen.size() < MaxSheetsListed) {
        sheetsSeen.push_back(tableName);
      } else {
        moreSheets = true;
      }
    }
    return;
  }
  // Each element inside the table raises the depth, and odsEnd lowers it, so only the table's own
  // end brings it back to 0.
  ++tableDepth;
  if (odsInCell) {
    // Inside an annotation, every nested element deepens skipDepth, so its paragraphs add nothing.
    if (skipDepth > 0 || local == "annotation") {
      ++skipDepth;  // a comment on the cell, not its text
    } else if (local == "p") {
      // Paragraphs after the first are joined by a newline: two paragraphs "a" and "b" give "a", a
      // newline, then "b".
      if (paragraphs++ > 0) collect(cellText, "\n");
      ++inParagraph;
    } else if (inParagraph > 0 && local == "s") {
      // text:s stands for c spaces, or one when c is absent. A count beyond the cell limit fails
      // before any string is built.
      const std::uint64_t spaces =
          parseUnsigned(attribute(attributes, "c").value_or("1")).value_or(1);
      if (spaces > archive.limits.maxCellBytes) {
        failRow("a cell longer than " + mebibytes(archive.limits.maxCellBytes));
      } else {
        collect(cellText, std::string(static_cast<std::size_t>(spaces), ' '));
      }
    } else if (inParagraph > 0 && local == "tab") {
      collect(cellText, "\t");
    } else if (inParagraph > 0 && local == "line-break") {
      collect(cellText, "\n");
    }
    return;
  }
  if (local == "table-row") {
    rowRepeat =
        parseUnsigned(attribute(attributes, "number-rows-repeated").value_or("1")).value_or(1);
    if (rowRepeat == 0) rowRepeat = 1;
    // Rows are numbered by counting table-row elements; the repeats of earlier rows were added in
    // rowEnded.
    ++rowNumber;
    row.clear();
    collector->newRow();
    emptyPending = 0;
  } else if (local == "table-cell" || local == "covered-table-cell") {
    odsInCell = true;
    paragraphs = 0;
    inParagraph = 0;
    skipDepth = 0;
    cellText.clear();
    columnRepeat =
        parseUnsigned(attribute(attributes, "number-columns-repeated").value_or("1")).value_or(1);
    if (columnRepeat == 0) columnRepeat = 1;
    // The office value type decides how the cell is read. An error is marked by a calcext
    // value-type of "error", which odsCell checks before anything else.
    valueType = attribute(attributes, "value-type", ":office:1.0").value_or("");
    errorValue = attribute(attributes, "value-type", ":calcext:1.0").value_or("") == "error";
    officeValue.reset();
    stringValue.reset();
    if (valueType == "date") {
      if (auto v = attribute(attributes, "date-value", ":office:1.0")) officeValue = *v;
    } else if (valueType == "boolean") {
      if (auto v = attribute(attributes, "boolean-value", ":office:1.0")) officeValue = *v;
    } else if (valueType == "float" || valueType == "percentage" || valueType == "currency") {
      if (auto v = attribute(attributes, "value", ":office:1.0")) officeValue = *v;
    } else if (valueType == "string") {
      if (auto v = attribute(attributes, "string-value", ":office:1.0")) stringValue = *v;
    }
  }
}

void WorkbookReader::Impl::odsEnd(Name name) {
  // Ends outside the chosen table are ignored, those of the tables before it included.
  if (tableDepth == 0) return;
  --tableDepth;
  const std::string_view local = name.local;
  if (tableDepth == 0) {
    sheet->stop();  // the chosen sheet has ended: the others are not wanted
    return;
  }
  if (odsInCell) {
    if (skipDepth > 0) {
      --skipDepth;
    } else if (local == "p") {
      --inParagraph;
    } else if (local == "table-cell" || local == "covered-table-cell") {
      odsInCell = false;
      odsCell();
    }
    return;
  }
  // The row is handed on after all its cells, as many times as number-rows-repeated says.
  if (local == "table-row") rowEnded(rowRepeat);
}

void WorkbookReader::Impl::odsCell() {
  CellKind kind = CellKind::Text;
  std::string text;
  // The cases are tried in order: error, date, time, boolean, then any other office value as a
  // number, and finally text.
  if (errorValue) {
    kind = CellKind::Error;
    text = cellText;
  } else if (officeValue && valueType == "date") {
    kind = CellKind::Date;
    text = *officeValue;
    std::replace(text.begin(), text.end(), 'T', ' ');
    if (text.ends_with(" 00:00:00")) text.resize(text.size() - 9);
  } else if (valueType == "time") {
    kind = CellKind::Date;
    text = cellText;
  } else if (officeValue && valueType == "boolean") {
    kind = CellKind::Boolean;
    text = *officeValue == "true" || *officeValue == "1" ? "TRUE" : "FALSE";
  } else if (officeValue) {
    const std::optional<double> number = parseXmlNumber(*officeValue);
    if (!number) {
      // The column in the message counts the placed cells and the pending empty ones, which is
      // where this cell would go.
      failRow("cell " + columnName(row.size() + emptyPending) + std::to_string(rowNumber) +
              " is a number cell holding '" + officeValue->substr(0, 40) + "'");
      return;
    }
    kind = CellKind::Number;
    text = shownNumberText(*number);
    // LibreOffice writes a formula's truth value as the number 1 or 0 that shows TRUE or
    // FALSE.
    if ((*number == 1 && equalsIgnoringCase(cellText, "TRUE")) ||
        (*number == 0 && equalsIgnoringCase(cellText, "FALSE"))) {
      kind = CellKind::Boolean;
      text = *number == 1 ? "TRUE" : "FALSE";
    }
  } else {
    // A string-value attribute, when given, takes the place of the paragraph text.
    text = stringValue ? *stringValue : cellText;
  }
  if (text.empty()) {
    // Empty cells are only counted, so trailing ones never widen the row. The count is capped at
    // maxColumns+1, which is still enough to fail any later cell past the limit.
    emptyPending += static_cast<std::size_t>(
        std::min<std::uint64_t>(columnRepeat, archive.limits.maxColumns + 1));
    return;
  }
  // The pending empty cells are placed by leaving a gap before this one.
  const std::uint64_t first = row.size() + emptyPending;
  if (first + columnRepeat > archive.limits.maxColumns) {
    failRow("a cell past the last column, " + columnName(archive.limits.maxColumns - 1));
    return;
  }
  // The repeats after the first are charged to the row limit before any of them is written.
  if (!collector->count(text.size() * static_cast<std::size_t>(columnRepeat - 1))) {
    failRow(collector->failure());
    return;
  }
  // The check above keeps first + columnRepeat within maxColumns, so this loop runs at most
  // maxColumns times.
  for (std::uint64_t i = 0; i < columnRepeat; ++i) {
    place(static_cast<std::size_t>(first + i), kind, text);
  }
  emptyPending = 0;
}

// ---------------------------------------------------------------------------------------

namespace {

// Whether the source starts as a ZIP archive does (a local file header, or the end of an
// empty archive), as the file's kind is told by its first bytes (file_kind.cpp). libzip
// also opens an archive that has other bytes before it, such as a self-extracting one; the
// reader takes no file that payroll-calc would have told to be something else.
bool startsAsZip(zip_source_t* source) {
  if (zip_source_open(source) < 0) return false;
  char head[4] = {};
  // The source is opened, read and closed again, so that zip_open_from_source later starts from
  // the beginning.
  const zip_int64_t got = zip_source_read(source, head, sizeof head);
  zip_source_close(source);
  const std::string_view start(head, sizeof head);
  return got == 4 &&
         (start == std::string_view("PK\x03\x04", 4) || start == std::string_view("PK\x05\x06", 4));
}

std::unique_ptr<WorkbookReader::Impl> openArchive(zip_source_t* source,
                                                  const WorkbookLimits& limits,
                                                  std::string_view sheet) {
  if (!startsAsZip(source)) {
    // No archive owns the source yet, so it is freed here before the throw.
    zip_source_free(source);
    throw WorkbookError(
        "not a readable ZIP archive, so no .xlsx or .ods workbook (Not a zip archive)");
  }
  auto impl = std::make_unique<WorkbookReader::Impl>(limits);
  zip_error_t error;
  zip_error_init(&error);
  // When zip_open_from_source succeeds, the archive owns the source and frees it in zip_discard.
  // When it fails, the source stays with the caller, hence the free below.
  impl->archive.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (impl->archive.zip == nullptr) {
    zip_source_free(source);
    std::string message =
        std::string("not a readable ZIP archive, so no .xlsx or .ods workbook (") +
        zip_error_strerror(&error) + ")";
    zip_error_fini(&error);
    throw WorkbookError(message);
  }
  zip_error_fini(&error);
  // open may throw; impl is then destroyed, and its archive with it.
  impl->open(sheet);
  return impl;
}

}  // namespace

WorkbookReader::WorkbookReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WorkbookReader::WorkbookReader(const std::string& path, std::string_view sheet,
                               const WorkbookLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // A length of -1 reads to the end of the file.
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
  if (source == nullptr) {
    std::string message = std::string("cannot open the workbook: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw WorkbookError(message);
  }
  zip_error_fini(&error);
  impl_ = openArchive(source, limits, sheet);
}

WorkbookReader WorkbookReader::fromBytes(std::string_view bytes, std::string_view sheet,
                                         const WorkbookLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // With freep 0, libzip reads the bytes in place and does not free them, so they must stay alive
  // as long as the reader.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) throw std::bad_alloc();
  return WorkbookReader(openArchive(source, limits, sheet));
}

WorkbookReader::WorkbookReader(WorkbookReader&&) noexcept = default;
WorkbookReader& WorkbookReader::operator=(WorkbookReader&&) noexcept = default;
WorkbookReader::~WorkbookReader() = default;

bool WorkbookReader::readRow(std::vector<WorkbookCell>& cells) {
  Impl& impl = *impl_;
  // A repeated row is handed out again from the kept row without parsing, and its number goes up
  // by one.
  if (impl.repeatsLeft > 0) {
    --impl.repeatsLeft;
    ++impl.rowNumber;
    cells = impl.row;
    return true;
  }
  impl.rowReady = false;
  const bool more = impl.sheet->parse();
  // rowReady separates a row from any other suspend. A suspend without a row raises an error, and
  // the end of the sheet returns false.
  if (!impl.rowReady) {
    if (more) throw WorkbookError("the workbook's sheet stopped unexpectedly");
    return false;
  }
  // cells gets a copy, and Impl::row stays as it is for any repeats.
  cells = impl.row;
  return true;
}

// After readRow, this is the number of the row just returned.
std::uint64_t WorkbookReader::rowNumber() const noexcept {
  return impl_->rowNumber;
}
WorkbookFormat WorkbookReader::format() const noexcept {
  return impl_->format;
}
const std::string& WorkbookReader::sheetName() const noexcept {
  return impl_->sheetName;
}

}  // namespace payroll
