/*
 * Builds temporary file names as a fixed start, made once from the spelling and the target's name,
 * followed by six characters from a 62-character alphabet. The characters come from a splitmix64
 * step on 64-bit state seeded by the steady clock and a random device. The constructor shortens
 * the target's part to fit a length limit, and next() advances the state for each name.
 * isTemporaryName rebuilds the start from the whole target name, so it does not recognise a name
 * shortened by a limit.
 */
#include "durable/temporary_name.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <type_traits>

namespace payroll {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SuffixLength = 6;

using NameString = fs::path::string_type;
using NameUnit = fs::path::value_type;

NameString nativeText(std::string_view ascii) {
  return NameString(ascii.begin(), ascii.end());
}

bool inAlphabet(NameUnit c) {
  // Units at 0x80 and above are rejected before narrowing to char, so a wide unit cannot pass as a
  // letter.
  const auto code = static_cast<std::make_unsigned_t<NameUnit>>(c);
  return code < 0x80u && NameAlphabet.find(static_cast<char>(code)) != std::string_view::npos;
}

// Whether the unit continues a character begun before it: a UTF-8 continuation byte, or
// the second half of a UTF-16 surrogate pair.
bool continuesCharacter(NameUnit c) {
  const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<NameUnit>>(c));
  if constexpr (sizeof(NameUnit) == 1) {
    return (code & 0xC0u) == 0x80u;
  } else {
    return code >= 0xDC00u && code <= 0xDFFFu;
  }
}

}  // namespace

TemporaryNames::TemporaryNames(const fs::path& target, TemporarySpelling spelling,
                               std::size_t limit)
    : state_(
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (static_cast<std::uint64_t>(std::random_device{}()) << 32)) {
  const NameString& name = target.native();
  const std::size_t added = spelling.before.size() + spelling.after.size() + SuffixLength;
  std::size_t kept = name.size();
  // With limit 0, or a limit not above the added length, the name stays whole. Example:
  // SavingSpelling adds 8 + 6 = 14, so limit 255 keeps 241 units of a longer name.
  if (limit > added && kept > limit - added) {
    kept = limit - added;
    while (kept > 0 && continuesCharacter(name[kept])) --kept;
  }
  start_ = nativeText(spelling.before) + name.substr(0, kept) + nativeText(spelling.after);
}

fs::path TemporaryNames::next() {
  state_ += 0x9E3779B97F4A7C15u;
  std::uint64_t bits = state_;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  NameString name = start_;
  // Six base-62 digits, least significant first.
  for (std::size_t i = 0; i < SuffixLength; ++i) {
    name +=
        static_cast<NameUnit>(NameAlphabet[static_cast<std::size_t>(bits % NameAlphabet.size())]);
    bits /= NameAlphabet.size();
  }
  return fs::path(std::move(name));
}

bool isTemporaryName(const fs::path& name, const fs::path& target, TemporarySpelling spelling) {
  const NameString& text = name.native();
  const NameString start =
      nativeText(spelling.before) + target.native() + nativeText(spelling.after);
  if (text.size() != start.size() + SuffixLength || text.compare(0, start.size(), start) != 0) {
    return false;
  }
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start.size()), text.end(),
                     inAlphabet);
}

}  // namespace payroll
