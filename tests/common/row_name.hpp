#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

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

}  // namespace payroll::test
