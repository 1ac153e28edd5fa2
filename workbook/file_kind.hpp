#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace payroll {

// What a file holds, told from its first bytes rather than from its name.
enum class FileKind {
  Text,  // nothing recognised: read as CSV
  Zip,   // a ZIP archive: a workbook (.xlsx, .ods) or not, see workbookKindInZip
  Ole2,  // an OLE2 compound file: an Excel 97-2003 workbook (.xls), a Word .doc, ...
  Pdf,
  Gzip,
  SevenZip,
  Rar,
  Png,
  Jpeg,
  Gif,
  Executable,  // a Windows program (MZ) or an ELF program
  Xml,         // an XML file (a workbook saved as "XML Spreadsheet 2003", a flat .fods, ...)
};

// The number of leading bytes fileKind looks at; fewer are fine for a shorter file.
inline constexpr std::size_t FileKindPrefixBytes = 512;

// The kind of file that starts with these bytes (its first FileKindPrefixBytes or all of
// it). Never fails: anything not recognised is Text.
FileKind fileKind(std::string_view prefix);

// What payroll-calc cannot read, said for a user: what the file is and what to do, for
// instance "an Excel 97-2003 workbook (.xls), which payroll-calc cannot read: save it as
// .xlsx, .ods or CSV". Nothing for Text and Zip, which are read (a ZIP's own refusal comes
// from the workbook reader, which knows what the archive holds).
std::optional<std::string> unreadableFileMessage(FileKind kind);

}  // namespace payroll
