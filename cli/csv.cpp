#include "cli/csv.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace payroll {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t BufferBytes = 64 * 1024;

}  // namespace

CsvError::CsvError(std::uint64_t line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message),
      line_(line),
      message_(message) {}

CsvReader::CsvReader(Source source, std::size_t maxRowBytes)
    : source_(std::move(source)), maxRowBytes_(maxRowBytes), buffer_(BufferBytes) {}

// Makes at least count bytes available from position_ unless the input ends first.
bool CsvReader::refill(std::size_t count) {
  while (filled_ - position_ < count && !ended_) {
    if (position_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + position_, filled_ - position_);
      filled_ -= position_;
      position_ = 0;
    }
    const std::size_t got = source_(buffer_.data() + filled_, buffer_.size() - filled_);
    if (got == 0) {
      ended_ = true;
    }
    filled_ += got;
  }
  return filled_ - position_ >= count;
}

int CsvReader::peek() {
  if (position_ == filled_ && !refill(1)) {
    return End;
  }
  return static_cast<unsigned char>(buffer_[position_]);
}

int CsvReader::get() {
  const int c = peek();
  if (c != End) {
    ++position_;
  }
  return c;
}

bool CsvReader::atLineEnd() {
  if (filled_ - position_ < 2) {
    refill(2);
  }
  if (position_ < filled_ && buffer_[position_] == '\n') {
    return true;
  }
  return filled_ - position_ >= 2 && buffer_[position_] == '\r' && buffer_[position_ + 1] == '\n';
}

void CsvReader::skipLineEnd() {
  position_ += buffer_[position_] == '\r' ? std::size_t{2} : std::size_t{1};
  ++line_;
}

void CsvReader::take(std::string& field, char c) {
  if (++rowBytes_ > maxRowBytes_) {
    throwRowTooLong();
  }
  field.push_back(c);
}

void CsvReader::takeRun(std::string& field, bool quoted) {
  for (;;) {
    if (position_ == filled_ && !refill(1)) {
      return;
    }
    const char* const begin = buffer_.data() + position_;
    const char* const end = buffer_.data() + filled_;
    const char* stop = begin;
    if (quoted) {
      while (stop != end && *stop != '"' && *stop != '\n') {
        ++stop;
      }
    } else {
      while (stop != end && *stop != ',' && *stop != '"' && *stop != '\r' && *stop != '\n') {
        ++stop;
      }
    }
    const auto count = static_cast<std::size_t>(stop - begin);
    rowBytes_ += count;
    if (rowBytes_ > maxRowBytes_) {
      throwRowTooLong();
    }
    field.append(begin, count);
    position_ += count;
    if (stop != end) {
      return;
    }
  }
}

void CsvReader::throwRowTooLong() const {
  throw CsvError(rowLine_, "row longer than " + std::to_string(maxRowBytes_) +
                               " bytes (is a quote left open?)");
}

bool CsvReader::readRow(std::vector<std::string>& fields) {
  if (!started_) {
    started_ = true;
    if (refill(ByteOrderMark.size()) &&
        std::string_view(buffer_.data() + position_, ByteOrderMark.size()) == ByteOrderMark) {
      position_ += ByteOrderMark.size();
    }
  }
  while (atLineEnd()) {
    skipLineEnd();
  }
  if (peek() == End) {
    return false;
  }

  rowLine_ = line_;
  rowBytes_ = 0;
  std::size_t count = 0;
  for (;;) {
    if (count == fields.size()) {
      fields.emplace_back();
    }
    std::string& field = fields[count++];
    field.clear();
    if (peek() == '"') {
      const std::uint64_t openedOn = line_;
      get();
      for (;;) {
        takeRun(field, true);
        const int c = get();
        if (c == End) {
          throw CsvError(openedOn, "unterminated quoted field");
        }
        if (c == '"') {
          if (peek() != '"') {
            break;
          }
          get();
        } else {
          ++line_;  // a line feed inside the quotes
        }
        take(field, static_cast<char>(c));
      }
      if (peek() == ',') {
        get();
        continue;
      }
      if (peek() != End && !atLineEnd()) {
        throw CsvError(line_, "text after the closing quote of a field");
      }
    } else {
      int c = End;
      for (;;) {
        takeRun(field, false);
        c = peek();
        if (c == '"') {
          throw CsvError(line_,
                         "quote inside an unquoted field (a field holding quotes must be "
                         "quoted, and its quotes doubled)");
        }
        if (c != '\r' || atLineEnd()) {
          break;
        }
        take(field, '\r');  // a carriage return on its own is data
        ++position_;
      }
      if (c == ',') {
        get();
        continue;
      }
    }
    // The end of the row: a line end or the end of the input.
    if (peek() != End) {
      skipLineEnd();
    }
    break;
  }
  fields.resize(count);
  return true;
}

void appendCsvField(std::string& out, std::string_view field) {
  const bool quoted =
      field.find_first_of(",\"\r\n") != std::string_view::npos || field.starts_with(ByteOrderMark);
  if (!quoted) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') {
      out.push_back('"');
    }
    out.push_back(c);
  }
  out.push_back('"');
}

void appendCsvRow(std::string& out, const std::vector<std::string>& fields) {
  if (fields.size() == 1 && fields.front().empty()) {
    out.append("\"\"");
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      out.push_back(',');
    }
    appendCsvField(out, fields[i]);
  }
  out.push_back('\n');
}

}  // namespace payroll
