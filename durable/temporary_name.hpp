#pragma once

// The names of temporary files, the one rule for every file written whole through a
// temporary file beside it: the settings file's saves and payroll-calc's output. A name is
// the target's name with a fixed text before and after it and six random letters or digits
// at the end; only how it is spelled around the target's name differs between its users.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace payroll {

// What a temporary name puts before and after the target's name, ahead of the six random
// characters.
struct TemporarySpelling {
  std::string_view before;
  std::string_view after;
};

// "<name>.saving-XXXXXX": keeps names a user may give a file, such as "Payroll.fig.backup",
// apart from a save's.
inline constexpr TemporarySpelling SavingSpelling{"", ".saving-"};
// ".<name>.XXXXXX": a hidden file beside the target.
inline constexpr TemporarySpelling HiddenSpelling{".", "."};

// How often a caller tries a new name when the one it was given is taken.
inline constexpr int TemporaryNameAttempts = 100;

// Successive temporary names for the file named `target`, drawn from splitmix64 so that
// they differ. Where `limit` (the longest name the folder takes, in the units of the
// platform's file names; 0 for none) is passed by the whole, the part taken from the
// target's name is cut short, never inside a character.
class TemporaryNames {
 public:
  TemporaryNames(const std::filesystem::path& target, TemporarySpelling spelling,
                 std::size_t limit = 0);

  std::filesystem::path next();

 private:
  std::filesystem::path::string_type start_;
  std::uint64_t state_;
};

// True for a name TemporaryNames would give the file named `target` with `spelling` and no
// limit.
bool isTemporaryName(const std::filesystem::path& name, const std::filesystem::path& target,
                     TemporarySpelling spelling);

}  // namespace payroll
