#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/payroll_run.hpp"
#include "cli/text_encoding.hpp"

namespace payroll {

// A run's rows written on to another sink in the input's encoding: UTF-16 encoded from
// the UTF-8 the run writes, with the row ends moved to match; every other encoding as it
// stands. The input's encoding is taken when the run gives the format, after the header.
class EncodedRowSink : public RowSink {
 public:
  EncodedRowSink(RowSink& next, const InputDecoder& input) : next_(next), input_(input) {}
  void format(const CsvFormat& format) override;
  void write(std::string_view rows, std::span<const std::size_t> rowEnds) override;

 private:
  RowSink& next_;
  const InputDecoder& input_;
  std::string encoded_;
  std::vector<std::size_t> ends_;
  std::optional<OutputEncoder> encoder_;  // only for UTF-16
};

}  // namespace payroll
