#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace payroll::test {

// Test names for table rows: the row's name with every character that GoogleTest does not
// allow in a name replaced by an underscore, so rows read as sentences in the test list.
struct RowName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    std::string name;
    for (char c : std::string_view(info.param.name)) {
      const bool allowed =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      name += allowed ? c : '_';
    }
    return name;
  }
};

// A table row: a struct whose `name` says what the row shows.
template <class Row>
concept NamedRow = requires(const Row& row) {
  std::string_view(row.name);
};

// Prints a table row as its name, so that a failing row is shown as the case it stands for
// rather than as bytes. GoogleTest finds a printer only in the row's own namespace, so a
// test file brings it there with `using test::PrintTo;`.
template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

}  // namespace payroll::test
