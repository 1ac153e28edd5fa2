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

struct SpellingCase {
  const char* what;
  TemporarySpelling spelling;
  TemporarySpelling other;
  std::u8string before;
  std::u8string after;
};

TEST(TemporaryNames, EachSpellingGivesDistinctNamesItAloneRecognises) {
  for (const SpellingCase& row :
       {SpellingCase{"saving", SavingSpelling, HiddenSpelling, u8"", u8".saving-"},
        SpellingCase{"hidden", HiddenSpelling, SavingSpelling, u8".", u8"."}}) {
    SCOPED_TRACE(row.what);
    const fs::path target = "Payroll.fig";
    TemporaryNames names(target, row.spelling);
    std::set<std::u8string> seen;
    for (int i = 0; i < 50; ++i) {
      const fs::path name = names.next();
      const std::u8string text = name.u8string();
      ASSERT_EQ(text.size(), row.before.size() + 11 + row.after.size() + 6) << name;
      EXPECT_TRUE(text.substr(0, row.before.size() + 11 + row.after.size()) ==
                  row.before + u8"Payroll.fig" + row.after)
          << name;
      EXPECT_TRUE(isTemporaryName(name, target, row.spelling)) << name;
      EXPECT_FALSE(isTemporaryName(name, target, row.other)) << name;
      EXPECT_FALSE(isTemporaryName(name, "Payroll.fi", row.spelling)) << name;
      seen.insert(text);
    }
    EXPECT_GT(seen.size(), 45u);
  }
}

// A name that would pass the folder's limit is cut short in its target part, between two
// characters: here characters of four UTF-8 bytes, two UTF-16 units on Windows.
TEST(TemporaryNames, LongNameIsCutShortBetweenCharacters) {
  std::u8string wide;
  for (int i = 0; i < 70; ++i) wide += u8"\U0001F600";
  const fs::path target(wide);
  const std::size_t limit = target.native().size() - 1;
  TemporaryNames names(target, HiddenSpelling, limit);
  const fs::path name = names.next();
  EXPECT_LE(name.native().size(), limit);
  const std::u8string text = name.u8string();
  ASSERT_GT(text.size(), 8u);
  const std::u8string kept = text.substr(1, text.size() - 8);
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(kept.size() % 4, 0u) << kept.size();
  EXPECT_EQ(wide.compare(0, kept.size(), kept), 0);
  EXPECT_TRUE(text.substr(text.size() - 7, 1) == u8".") << name;

  // Within the limit nothing is cut.
  TemporaryNames whole(target, HiddenSpelling, target.native().size() + 8);
  EXPECT_EQ(whole.next().u8string().size(), wide.size() + 8);
}

}  // namespace
}  // namespace payroll
