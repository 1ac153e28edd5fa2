/*
 * Finds where a payroll's columns stand from its header, and words the messages for a header that
 * does not fit. ColumnNames holds the header name each InputColumns entry is looked for by.
 * findColumns matches trimmed header fields against those names and against ResultColumns, in any
 * letter case, and builds the layout of output cells that each row is written by. A first pass
 * over the header settles the result groups and the --ytd-by column before the second pass matches
 * columns, because which result columns exist depends on those groups. Every refusal is a CsvError
 * carrying the header's line.
 */
#include "cli/payroll_columns.hpp"

#include <string_view>

#include "cli/csv.hpp"
#include "cli/text_list.hpp"
#include "engine/ascii.hpp"

namespace payroll {

namespace {

// Keeps the InputColumns order, so the list reads in the order the table declares.
std::string columnNames(bool required) {
  std::vector<std::string_view> names;
  for (const InputColumn& column : InputColumns) {
    if (column.required == required) names.push_back(column.name);
  }
  return listed(
      names, [](std::string_view name) { return std::string(name); }, " and ");
}

// Whether text holds part, in any letter case.
bool holdsIgnoringCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (equalsIgnoringCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

// For each required column that the header lacks, the first header name that holds the
// column's name ("Gross Pay" for gross) and is taken by no other column, as the --column
// option that would name it; nothing for a header of one column, which is more likely
// split at the wrong separator.
template <typename ResultAt>
std::vector<std::string> similarColumns(const std::vector<std::string>& header,
                                        const PayrollColumns& columns, const ResultAt& resultAt,
                                        const ColumnNames& names) {
  std::vector<std::string> hints;
  // A single field more likely means a wrong separator; findColumns adds its own hint for that
  // case.
  if (header.size() < 2) return hints;
  // Headers already read as input or kept as a result are never offered, so a hint cannot point at
  // a column that is in use.
  std::vector<bool> taken(header.size(), false);
  for (const std::optional<std::size_t>& at : columns.input) {
    if (at) taken[*at] = true;
  }
  for (const std::optional<std::size_t>& at : resultAt) {
    if (at) taken[*at] = true;
  }
  for (std::size_t c = 0; c < InputColumns.size(); ++c) {
    if (!InputColumns[c].required || columns.input[c]) continue;
    for (std::size_t i = 0; i < header.size(); ++i) {
      const std::string_view name = trimmedBlanks(header[i]);
      // Matching uses the name the column is looked for by, which may be a --column rename, but
      // the hint names the column by its own name, as the option takes it.
      if (taken[i] || !holdsIgnoringCase(name, names.of(InputColumns[c]))) continue;
      // Marked so that two missing columns are never pointed at the same header field.
      taken[i] = true;
      hints.push_back("--column " + std::string(InputColumns[c].name) + "=\"" + std::string(name) +
                      "\"");
      break;
    }
  }
  return hints;
}

}  // namespace

std::string requiredColumnNames() {
  return columnNames(true);
}

std::string optionalColumnNames() {
  return columnNames(false);
}

ColumnNames::ColumnNames() {
  for (std::size_t i = 0; i < InputColumns.size(); ++i) header_[i] = InputColumns[i].name;
}

bool ColumnNames::rename(std::string_view column, std::string_view header) {
  for (std::size_t i = 0; i < InputColumns.size(); ++i) {
    if (equalsIgnoringCase(InputColumns[i].name, column)) {
      // Stored trimmed because findColumns compares against trimmed header fields; renaming the
      // same column again replaces the earlier name.
      header_[i] = trimmedBlanks(header);
      return true;
    }
  }
  return false;
}

const std::string& ColumnNames::of(const InputColumn& column) const {
  // The index comes from the column's address, so column must be a reference into InputColumns
  // itself, such as YtdGrossColumn, not a copy.
  return header_[static_cast<std::size_t>(&column - InputColumns.data())];
}

PayrollColumns findColumns(const std::vector<std::string>& header, std::uint64_t line,
                           const ColumnNames& names, char separator, ResultGroups groups,
                           const std::optional<std::string>& ytdBy) {
  PayrollColumns columns;
  columns.count = header.size();
  columns.groups = groups;
  const auto quoted = [](const std::string& name) { return "'" + name + "'"; };
  for (std::size_t i = 0; i < header.size(); ++i) {
    // A ytd_gross header turns the year's group on even when it was not asked for; this must
    // happen before the second pass, since isWritten reads columns.groups.
    if (equalsIgnoringCase(names.of(YtdGrossColumn), trimmedBlanks(header[i]))) {
      columns.groups.year = true;
    }
    // Only the first header field that matches the --ytd-by name is taken.
    if (ytdBy && !columns.ytdBy &&
        equalsIgnoringCase(trimmedBlanks(*ytdBy), trimmedBlanks(header[i]))) {
      columns.ytdBy = i;
    }
  }
  if (ytdBy && !columns.ytdBy) {
    throw CsvError(line, "no column '" + *ytdBy + "' to tell the employees apart (--ytd-by); " +
                             "the header has " + listed(header, quoted, ", "));
  }
  std::array<std::optional<std::size_t>, ResultColumns.size()> resultAt;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string_view name = trimmedBlanks(header[i]);
    bool known = false;
    for (std::size_t c = 0; c < InputColumns.size(); ++c) {
      if (!equalsIgnoringCase(names.of(InputColumns[c]), name)) continue;
      // Column numbers in the message count from 1: header "gross,Gross" gives columns 1 and 2.
      if (columns.input[c]) {
        throw CsvError(line, "two columns named '" + names.of(InputColumns[c]) + "' (columns " +
                                 std::to_string(*columns.input[c] + 1) + " and " +
                                 std::to_string(i + 1) + ")");
      }
      columns.input[c] = i;
      known = true;
    }
    if (known) {
      columns.output.push_back({false, i});
      continue;
    }
    bool result = false;
    for (std::size_t r = 0; r < ResultColumns.size(); ++r) {
      if (!isWritten(ResultColumns[r], columns.groups) ||
          !equalsIgnoringCase(ResultColumns[r].name, name)) {
        continue;
      }
      result = true;
      // The first field named after a written result column carries that result in its own place
      // under its own header text; a later field of that name gets no cell and is dropped.
      if (!resultAt[r]) {
        resultAt[r] = i;
        columns.output.push_back({true, r, i});
      }
    }
    // A column the calculation neither reads nor writes is copied through as it stands.
    if (!result) columns.output.push_back({false, i});
  }
  // Results the header lacks are appended in ResultColumns order, so error comes last unless the
  // input already had it.
  for (std::size_t r = 0; r < ResultColumns.size(); ++r) {
    if (!resultAt[r] && isWritten(ResultColumns[r], columns.groups)) {
      columns.output.push_back({true, r});
    }
  }

  std::vector<std::string> missing;
  for (std::size_t c = 0; c < InputColumns.size(); ++c) {
    if (InputColumns[c].required && !columns.input[c]) {
      missing.push_back("'" + names.of(InputColumns[c]) + "'");
    }
  }
  if (!missing.empty()) {
    std::string message =
        (missing.size() == 1 ? "missing required column " : "missing required columns ") +
        listed(
            missing, [](const std::string& name) { return name; }, ", ") +
        "; the header has " + listed(header, quoted, ", ");
    const std::vector<std::string> hints = similarColumns(header, columns, resultAt, names);
    if (!hints.empty()) {
      message += " (";
      for (const std::string& hint : hints) message += hint + " ";
      message += hints.size() == 1 ? "names it)" : "name them)";
    }
    // For example, "gross;period;status;dependents" read with ',' is one field, all four columns
    // are missing, and this hint replaces the similar-name hints.
    if (header.size() == 1) {
      message += " (one column: is the separator another than '" +
                 std::string(separator == '\t' ? "\\t" : std::string(1, separator)) +
                 "'? -d CHAR or -t names it)";
    }
    throw CsvError(line, message);
  }
  return columns;
}

}  // namespace payroll
