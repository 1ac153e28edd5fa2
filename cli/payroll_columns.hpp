#pragma once

// The columns of a payroll file: those the calculation reads, the header names they are
// looked for by, and where each column of the input and of the results stands.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/pay_calculator.hpp"

namespace payroll {

// The columns of a payroll file that the calculation reads: the name a header gives it,
// the input text it fills, and whether it must be there (one that need not takes the
// PayInput default when it is missing or its cell is empty).
struct InputColumn {
  std::string_view name;
  std::string_view PayInput::*text;
  bool required;
};
inline constexpr std::array<InputColumn, 7> InputColumns{{
    {"gross", &PayInput::gross, true},
    {"period", &PayInput::period, true},
    {"status", &PayInput::status, true},
    {"dependents", &PayInput::dependents, true},
    {"other", &PayInput::other, false},
    {"ss_rate", &PayInput::ssRate, false},
    {"ytd_gross", &PayInput::ytdGross, false},
}};
// The year-to-date column, whose presence asks for the year's results.
inline constexpr const InputColumn& YtdGrossColumn = InputColumns[6];

// "gross, period, status and dependents": the required columns' names, for messages.
std::string requiredColumnNames();
// "other, ss_rate and ytd_gross".
std::string optionalColumnNames();

// The header names a payroll's input columns are looked for by: each column's own name
// unless the user named another (--column gross="Gross Pay").
class ColumnNames {
 public:
  ColumnNames();
  // Looks for the column named column under header; false when column is no input column.
  bool rename(std::string_view column, std::string_view header);
  const std::string& of(const InputColumn& column) const;

 private:
  std::array<std::string, InputColumns.size()> header_;
};

// Where the columns of a payroll file are, found from its header by name, with the blanks
// around a header name ignored and in any letter case. Input columns follow InputColumns;
// a result column that the input already has (a payroll's own output fed back in) is
// written in its place, and a second one of the same name is left out. The result columns
// are those of the groups asked for, and the year's too when the header has ytd_gross.
struct PayrollColumns {
  std::array<std::optional<std::size_t>, InputColumns.size()> input;
  ResultGroups groups;
  std::optional<std::size_t> ytdBy;  // the column whose value tells one employee's pays
  // What each output column holds: an input field, or a result (its index in ResultColumns);
  // a result in an input column keeps that column's header name.
  struct Cell {
    bool result;
    std::size_t index;
    std::optional<std::size_t> header = std::nullopt;
  };
  std::vector<Cell> output;
  std::size_t count = 0;  // fields in the header, and so in every row
};

// Throws CsvError naming the header's line when a required column is missing (listing the
// header's names, with a hint at the separator when there is only one) or a known column
// is named twice.
// Throws it too when the column named ytdBy is not in the header.
PayrollColumns findColumns(const std::vector<std::string>& header, std::uint64_t line,
                           const ColumnNames& names = {}, char separator = ',',
                           ResultGroups groups = {}, const std::optional<std::string>& ytdBy = {});

}  // namespace payroll
