/*
 * Builds the ZIP archives that reading tests feed to the workbook reader. writeZip packs (name,
 * content) parts with libzip, and xlsxParts and odsParts make the smallest parts list for a
 * one-sheet .xlsx or a one-table .ods around the XML a test supplies. Tests pass the lists from
 * those two to writeZip.
 */
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace payroll::test {

// Writes a ZIP archive of the given parts (name, content), deflated at this level (1, the
// fastest, makes the tests' large parts quickly; 9 packs the most), to path.
inline void writeZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& parts,
                     zip_uint32_t level = 1) {
  int error = 0;
  // ZIP_TRUNCATE replaces any archive already at path instead of adding to it.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : parts) {
    // With 0 for freep libzip does not own the buffer; it reads it when zip_close writes the
    // archive, so content must outlive that call, which the caller's parts does.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    const zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
    // A source that zip_file_add did not take over is still the caller's to free, and the
    // half-built archive is dropped rather than written.
    if (index < 0) {
      zip_source_free(source);
      zip_discard(zip);
      throw std::runtime_error("zip_file_add failed");
    }
    // Compression is chosen per entry, after the entry exists, by its index.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level);
  }
  // The data is compressed and written here; a failed close leaves the archive open, so
  // zip_discard releases it.
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    throw std::runtime_error("zip_close failed");
  }
}

// The parts of a minimal .xlsx around a sheet's XML (its sheetData's rows), with shared
// strings if given.
inline std::vector<std::pair<std::string, std::string>> xlsxParts(
    const std::string& rows, const std::string& sharedStrings = {}) {
  // The workbook names one sheet, Sheet1, whose relationship rId1 points at worksheets/sheet1.xml,
  // where the given rows sit inside sheetData.
  std::vector<std::pair<std::string, std::string>> parts{
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook "
       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\"?><worksheet "
       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>"},
  };
  // Without shared strings no sharedStrings.xml is added, so a test can check cells that refer to
  // shared strings when the part is absent.
  if (!sharedStrings.empty()) {
    parts.emplace_back("xl/sharedStrings.xml",
                       "<?xml version=\"1.0\"?><sst "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                           sharedStrings + "</sst>");
  }
  return parts;
}

// The parts of a minimal .ods around the rows of its one table.
inline std::vector<std::pair<std::string, std::string>> odsParts(const std::string& rows) {
  // mimetype comes first in the list, and so is the first entry in the archive.
  return {
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
      {"content.xml",
       "<?xml version=\"1.0\"?><office:document-content "
       "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
       "<office:spreadsheet><table:table table:name=\"Sheet1\">" +
           rows + "</table:table></office:spreadsheet></office:body></office:document-content>"},
  };
}

}  // namespace payroll::test
