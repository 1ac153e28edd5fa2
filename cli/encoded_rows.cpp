/*
 * Re-encodes the run's UTF-8 rows as UTF-16 when the input was UTF-16, measuring each row end in
 * the encoded bytes; otherwise rows pass to the next sink unchanged.
 */
#include "cli/encoded_rows.hpp"

namespace payroll {

void EncodedRowSink::format(const CsvFormat& format) {
  const TextEncoding encoding = input_.encoding();
  if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be) {
    encoder_.emplace(encoding, [this](std::string_view part) { encoded_.append(part); });
  }
  next_.format(format);
}

void EncodedRowSink::write(std::string_view rows, std::span<const std::size_t> rowEnds) {
  if (!encoder_) {
    next_.write(rows, rowEnds);
    return;
  }
  encoded_.clear();
  ends_.clear();
  std::size_t start = 0;
  for (const std::size_t end : rowEnds) {
    encoder_->write(rows.substr(start, end - start));
    // The encoded length so far marks where this row ends.
    ends_.push_back(encoded_.size());
    start = end;
  }
  next_.write(encoded_, ends_);
}

}  // namespace payroll
