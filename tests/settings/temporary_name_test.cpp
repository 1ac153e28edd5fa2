// The one rule for the names of temporary files (durable/temporary_name.hpp), in both of its
// spellings: the settings file's saves and payroll-calc's output.

#include "durable/temporary_name.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace payroll {
namespace {

namespace fs = std::filesystem;

fs::path utf8Path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

struct SpellingCase {
  const char* what;
  TemporarySpelling spelling;
  TemporarySpelling other;
  std::string before;
  std::string after;
};

TEST(TemporaryNames, EachSpellingGivesDistinctNamesItAloneRecognises) {
  for (const SpellingCase& row :
       {SpellingCase{"saving", SavingSpelling, HiddenSpelling, "", ".saving-"},
        SpellingCase{"hidden", HiddenSpelling, SavingSpelling, ".", "."}}) {
    SCOPED_TRACE(row.what);
    const fs::path target = "Payroll.fig";
    TemporaryNames names(target, row.spelling);
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
      const fs::path name = names.next();
      const std::string text = utf8Text(name);
      ASSERT_EQ(text.size(), row.before.size() + 11 + row.after.size() + 6) << text;
      EXPECT_EQ(text.substr(0, row.before.size() + 11 + row.after.size()),
                row.before + "Payroll.fig" + row.after);
      EXPECT_TRUE(isTemporaryName(name, target, row.spelling)) << text;
      EXPECT_FALSE(isTemporaryName(name, target, row.other)) << text;
      EXPECT_FALSE(isTemporaryName(name, "Payroll.fi", row.spelling)) << text;
      seen.insert(text);
    }
    EXPECT_GT(seen.size(), 45u);
  }
}

// A name that would pass the folder's limit is cut short in its target part, between two
// characters: here characters of four UTF-8 bytes, two UTF-16 units on Windows.
TEST(TemporaryNames, LongNameIsCutShortBetweenCharacters) {
  std::string wide;
  for (int i = 0; i < 70; ++i) wide += "\xF0\x9F\x98\x80";  // U+1F600
  const fs::path target = utf8Path(wide);
  const std::size_t limit = target.native().size() - 1;
  TemporaryNames names(target, HiddenSpelling, limit);
  const fs::path name = names.next();
  EXPECT_LE(name.native().size(), limit);
  const std::string text = utf8Text(name);
  ASSERT_GT(text.size(), 8u);
  const std::string kept = text.substr(1, text.size() - 8);
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(kept.size() % 4, 0u) << kept.size();
  EXPECT_EQ(wide.compare(0, kept.size(), kept), 0);
  EXPECT_EQ(text.substr(text.size() - 7, 1), ".");

  // Within the limit nothing is cut.
  TemporaryNames whole(target, HiddenSpelling, target.native().size() + 8);
  EXPECT_EQ(utf8Text(whole.next()).size(), wide.size() + 8);
}

}  // namespace
}  // namespace payroll
