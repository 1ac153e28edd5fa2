// Prints one line per generated calculation: the inputs, then the outcome and the four
// result texts (or the conversion error). The cases come from a seeded generator of its
// own (no standard distribution, whose results differ between libraries), drawn one per
// statement (the order in which the operands of an expression are evaluated differs between
// compilers), so every build prints the same inputs and any difference in a line is a
// difference in the engine.
//
//   generate_calculations COUNT [SEED]                  prints the lines
//   generate_calculations COUNT --against FILE [SEED]   compares them with FILE, the lines
//                                                       of another build, byte for byte
//
// The comparison runs in the program itself, so that a build whose programs run under an
// emulator (and, on Windows, write CR LF through the C library) is compared on its lines
// exactly: it reports the first differences and fails on any, or on a different count.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/calculate.hpp"
#include "engine/numbers.hpp"

namespace {

// SplitMix64: small, fast, and the same sequence everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // A number in [0, bound).
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low + 1)));
  }

 private:
  std::uint64_t state_;
};

std::string cents(std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                           : static_cast<std::uint64_t>(value);
  std::string text = std::to_string(magnitude / 100);
  const std::uint64_t rest = magnitude % 100;
  text += '.';
  text += static_cast<char>('0' + rest / 10);
  text += static_cast<char>('0' + rest % 10);
  return negative ? "-" + text : text;
}

// Amount texts as users type them, most of them ordinary, some at the edges of the
// readers: many digits, exponents, half cents, blanks, and a few invalid ones.
std::string amount(Random& random, std::int64_t largest) {
  switch (random.below(16)) {
    case 0:
      return std::to_string(random.between(0, largest / 100));
    case 1: {
      // Half cents and their neighbours: a third decimal, then a 5.
      const std::string whole = cents(random.between(0, largest));
      return whole + std::to_string(random.below(10)) + "5";
    }
    case 2: {
      const std::string mantissa = std::to_string(random.between(1, 99999));
      return mantissa + "e" + std::to_string(random.between(-6, 3));
    }
    case 3: {
      std::string digits = std::to_string(random.between(1, 99999)) + ".";
      for (std::uint64_t i = random.below(40); i > 0; --i) {
        digits += static_cast<char>('0' + random.below(10));
      }
      return digits;
    }
    case 4:
      return " " + cents(random.between(0, largest));
    case 5:
      return random.below(4) == 0 ? "" : random.below(2) == 0 ? "1,000.00" : "12a";
    case 6:
      return cents(random.between(-largest / 10, 0));
    default:
      return cents(random.between(0, largest));
  }
}

std::string dependents(Random& random) {
  switch (random.below(10)) {
    case 0:
      return "$" + std::to_string(random.below(10));
    case 1:
      return std::to_string(random.between(-3, -1));
    case 2:
      return random.below(8) == 0 ? "two" : std::to_string(random.between(10, 99));
    default:
      return std::to_string(random.between(0, 9));
  }
}

std::string rate(Random& random) {
  switch (random.below(8)) {
    case 0:
      return "0.0";
    case 1:
      return cents(random.between(0, 1000)).substr(0, 4);
    default:
      return "6.2";
  }
}

// The lines of another build, read one at a time, each with its line end.
class Reference {
 public:
  explicit Reference(std::FILE* file) : file_(file) {}
  // The next line, empty at the end of the file.
  std::string next() {
    std::string line;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, file_) != nullptr) {
      line += chunk;
      if (line.back() == '\n') break;
    }
    return line;
  }

 private:
  std::FILE* file_;
};

// Prints a line without its line end.
void show(const char* what, const std::string& line) {
  const std::size_t length = line.empty() || line.back() != '\n' ? line.size() : line.size() - 1;
  std::printf("  %s %.*s\n", what, static_cast<int>(length), line.data());
}

}  // namespace

int main(int argc, char** argv) {
  const char* against = nullptr;
  const char* seed = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
      against = argv[++i];
    } else {
      seed = argv[i];
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COUNT [--against FILE] [SEED]\n", argv[0]);
    return 2;
  }
  std::FILE* referenceFile = nullptr;
  if (against != nullptr && (referenceFile = std::fopen(against, "rb")) == nullptr) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], against);
    return 2;
  }
  Reference reference(referenceFile);
  std::uint64_t differences = 0;
  const std::uint64_t count = std::strtoull(argv[1], nullptr, 10);
  Random random(seed != nullptr ? std::strtoull(seed, nullptr, 10) : 2015);
  std::string line;
  for (std::uint64_t i = 0; i < count; ++i) {
    payroll::CalculatorFields fields;
    const std::int64_t largest = random.below(4) == 0 ? 5'000'000'00 : 10'000'00;
    fields.Edit1 = amount(random, largest);
    fields.Edit6 = random.below(3) == 0 ? amount(random, 500'00) : "0";
    fields.Edit7 = dependents(random);
    // Any index the window can hold, and now and then one it cannot.
    fields.status = payroll::status::fromIndex(static_cast<std::int32_t>(random.between(-1, 2)));
    fields.period = payroll::period::fromIndex(static_cast<std::int32_t>(random.between(-1, 4)));
    const std::string ssRate = rate(random);
    line = fields.Edit1 + "|" + fields.Edit6 + "|" + fields.Edit7 + "|" +
           std::to_string(payroll::indexOf(fields.status)) + "|" +
           std::to_string(payroll::indexOf(fields.period)) + "|" + ssRate + " => ";
    try {
      const payroll::CalcOutcome outcome = payroll::Calculate(fields, ssRate);
      line += std::to_string(static_cast<int>(outcome));
    } catch (const payroll::ConversionError& error) {
      line += error.message();
    }
    line +=
        "|" + fields.Edit2 + "|" + fields.Edit3 + "|" + fields.Edit4 + "|" + fields.Edit5 + "\n";
    if (referenceFile == nullptr) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      continue;
    }
    const std::string expected = reference.next();
    if (expected != line && ++differences <= 20) {
      std::printf("line %llu differs:\n", static_cast<unsigned long long>(i + 1));
      show("expected:", expected);
      show("actual:  ", line);
    }
  }
  if (referenceFile == nullptr) return 0;
  const bool longer = !reference.next().empty();
  std::fclose(referenceFile);
  if (longer)
    std::printf("%s holds more than %llu lines\n", against, static_cast<unsigned long long>(count));
  if (differences > 0 || longer) {
    std::printf("%llu of %llu lines differ from %s\n", static_cast<unsigned long long>(differences),
                static_cast<unsigned long long>(count), against);
    return 1;
  }
  std::printf("%llu generated calculations byte-identical to %s\n",
              static_cast<unsigned long long>(count), against);
  return 0;
}
