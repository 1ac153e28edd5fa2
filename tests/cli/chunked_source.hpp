#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>

#include "cli/csv.hpp"

namespace payroll::test {

// A reader's source that hands out `text` at most `chunk` bytes at a time, so that a test
// can cross every place where the reader's buffer ends. The text must outlive the source.
inline CsvReader::Source chunkedSource(
    std::string_view text, std::size_t chunk = std::numeric_limits<std::size_t>::max()) {
  return [text, chunk, offset = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t count = std::min({size, chunk, text.size() - offset});
    std::copy_n(text.data() + offset, count, buffer);
    offset += count;
    return count;
  };
}

}  // namespace payroll::test
