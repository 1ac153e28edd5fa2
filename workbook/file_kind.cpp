/*
 * Tells what a file holds from its leading bytes, and turns each kind that payroll-calc cannot
 * read into a message for the user. fileKind first tries a fixed table of prefixes, then the
 * header of a Windows program, then an XML declaration, and returns Text when none of these
 * matches. unreadableFileMessage maps each kind either to a refusal or to nothing.
 */
#include "workbook/file_kind.hpp"

#include <array>

namespace payroll {

namespace {

struct Signature {
  std::string_view bytes;
  FileKind kind;
};

using namespace std::string_view_literals;

// The entries are tried in order and the first match wins. Two of them give Zip and two give Gif,
// so one kind can have several prefixes.
constexpr std::array Signatures{
    Signature{"PK\x03\x04"sv, FileKind::Zip},
    Signature{"PK\x05\x06"sv, FileKind::Zip},  // an empty archive
    Signature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, FileKind::Ole2},
    Signature{"%PDF-"sv, FileKind::Pdf},
    Signature{"\x1F\x8B"sv, FileKind::Gzip},
    Signature{"7z\xBC\xAF\x27\x1C"sv, FileKind::SevenZip},
    Signature{"Rar!\x1A\x07"sv, FileKind::Rar},
    Signature{"\x89PNG\r\n\x1A\n"sv, FileKind::Png},
    Signature{"\xFF\xD8\xFF"sv, FileKind::Jpeg},
    Signature{"GIF87a"sv, FileKind::Gif},
    Signature{"GIF89a"sv, FileKind::Gif},
    Signature{"\x7F"
              "ELF"sv,
              FileKind::Executable},
};

constexpr std::string_view ReadableForms = "save it as .xlsx, .ods or CSV and give that file";

}  // namespace

FileKind fileKind(std::string_view prefix) {
  for (const Signature& signature : Signatures) {
    if (prefix.starts_with(signature.bytes)) return signature.kind;
  }
  // A Windows program: "MZ" and, at the offset in bytes 60-63, "PE\0\0".
  if (prefix.size() >= 64 && prefix.starts_with("MZ")) {
    // The offset is a little-endian 32-bit value. The loop reads byte 63 first, so that byte is
    // multiplied by 256 the most times: bytes 80 00 00 00 at 60-63 give 128.
    std::size_t offset = 0;
    for (int i = 3; i >= 0; --i) {
      offset = offset * 256 + static_cast<unsigned char>(prefix[60 + static_cast<std::size_t>(i)]);
    }
    // The offset comes from the file itself and may point past the bytes given. Such a file is not
    // taken as a program here and goes on to the XML and Text checks.
    if (offset + 4 <= prefix.size() && prefix.substr(offset, 4) == "PE\0\0"sv) {
      return FileKind::Executable;
    }
  }
  // XML, after a UTF-8 byte-order mark or not: "<?xml" at the start.
  std::string_view rest = prefix;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  if (rest.starts_with("<?xml")) return FileKind::Xml;
  return FileKind::Text;
}

std::optional<std::string> unreadableFileMessage(FileKind kind) {
  // Builds the message for a kind that needs converting: the description, then the shared advice.
  // Compressed archives get advice to unpack them instead.
  const auto cannot = [](std::string_view what) {
    return std::string(what) + ", which payroll-calc cannot read: " + std::string(ReadableForms);
  };
  switch (kind) {
    case FileKind::Text:
    case FileKind::Zip:
      return std::nullopt;
    case FileKind::Ole2:
      return cannot("an Excel 97-2003 workbook (.xls) or another OLE2 compound file");
    case FileKind::Pdf:
      return cannot("a PDF document");
    case FileKind::Gzip:
      return "a gzip-compressed file: unpack it first (gunzip)";
    case FileKind::SevenZip:
      return "a 7-Zip archive: unpack it first";
    case FileKind::Rar:
      return "a RAR archive: unpack it first";
    case FileKind::Png:
    case FileKind::Jpeg:
    case FileKind::Gif:
      return cannot("a picture");
    case FileKind::Executable:
      return cannot("a program");
    case FileKind::Xml:
      return cannot("an XML file (an \"XML Spreadsheet\" or a flat OpenDocument file)");
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  return std::nullopt;
}

}  // namespace payroll
