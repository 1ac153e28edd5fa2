// Loading Payroll.fig: the item grammar on the fixture files and on single lines, what
// counts as no file, and the reader's use of descriptors and memory.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings_test_support.hpp"

namespace payroll::test {
namespace {

using test::PrintTo;

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------
// Fixture files

struct FixtureRow {
  std::string name;
  std::string file;
  std::vector<std::string> calls;  // in order; for a failing load, those made before it
  bool fails = false;              // with "Invalid numeric input", code 106
};

class FixtureLoad : public SettingsTableTest<FixtureRow> {};

// The fixture is copied to the test's own path and loaded with a receiver that records each item
// call. A failing load must throw IoError 106 with "Invalid numeric input". In both cases the
// recorded calls are compared, so a failing row also proves which items were delivered before the
// bad line and that none came after it.
TEST_P(FixtureLoad, DeliversItemsInFileOrder) {
  const FixtureRow& row = GetParam();
  const fs::path file = this->file();
  fs::copy_file(fixture(row.file), file);

  RecordingReceiver receiver;
  if (row.fails) {
    expectIoError([&] { readSettingsFile(file, receiver); }, 106, "Invalid numeric input");
  } else {
    EXPECT_TRUE(readSettingsFile(file, receiver));
  }
  EXPECT_EQ(receiver.calls, row.calls);
}

// These are the calls for example.fig. Three more rows expect exactly the same calls, which shows
// that blank lines before numbers, line feeds alone and lone carriage returns all load like the
// plain CR LF file.
const std::vector<std::string> Example = {"top 300",      "left 400", "gross 750.00", "other -25",
                                          "dependents 2", "status 1", "period 3",     "ssRate 0.0"};

// The empty-file and short-file rows show that items past the end of the file still reach the
// receiver, as 0 for numbers and an empty text for the rest. Every such row therefore has all
// eight calls, not just the items the file held.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureLoad,
    testing::Values(
        FixtureRow{"example_file", "example.fig", Example},
        FixtureRow{"start_values", "start_values.fig", callsFor(SettingsItems{})},
        FixtureRow{"blank_lines_before_numbers_are_skipped", "blank_lines_before_numbers.fig",
                   Example},
        // Reading the left position skips the rest of its line, so the blank line is the
        // gross text and every later item comes one line early: the dependents text is the
        // other/misc line, the status is the dependents line "1", the period the status
        // line "0" and the rate text the period line "0"; the rate line is never read.
        FixtureRow{"blank_line_before_gross_shifts_later_items",
                   "blank_line_before_gross.fig",
                   {"top 20", "left 20", "gross ", "other 0.00", "dependents 0.00", "status 1",
                    "period 0", "ssRate 0"}},
        FixtureRow{"line_feeds_only_read_like_cr_lf", "line_feeds_only.fig", Example},
        FixtureRow{"lone_carriage_returns_are_dropped", "lone_carriage_returns.fig", Example},
        FixtureRow{"rest_of_a_number_line_is_ignored",
                   "numbers_with_comments.fig",
                   {"top 30", "left 400", "gross 750.00", "other -25", "dependents 2", "status 1",
                    "period 3", "ssRate 0.0"}},
        FixtureRow{"letters_for_top_fail_before_any_item", "letters_for_top.fig", {}, true},
        FixtureRow{"letters_for_status_keep_the_items_before",
                   "letters_for_status.fig",
                   {"top 300", "left 400", "gross 750.00", "other -25", "dependents 2"},
                   true},
        FixtureRow{"hexadecimal_forms",
                   "hexadecimal.fig",
                   {"top 300", "left 400", "gross 750.00", "other -25", "dependents 2", "status 1",
                    "period -1", "ssRate 0.0"}},
        FixtureRow{
            "range_edges_read_and_one_past_fails",
            "out_of_range.fig",
            {"top 2147483647", "left -2147483648", "gross 750.00", "other -25", "dependents 2"},
            true},
        // The top line has 33 bytes: the first 32 ("000...030") are the number. The left
        // line's first 32 digits are far out of range.
        FixtureRow{"too_long_numbers_are_cut_at_32_bytes", "too_long.fig", {"top 30"}, true},
        FixtureRow{"file_ending_inside_gross",
                   "ends_inside_gross.fig",
                   {"top 300", "left 400", "gross 750.00", "other ", "dependents ", "status 0",
                    "period 0", "ssRate "}},
        FixtureRow{"file_of_top_only",
                   "top_only.fig",
                   {"top 300", "left 0", "gross ", "other ", "dependents ", "status 0", "period 0",
                    "ssRate "}},
        FixtureRow{"empty_file",
                   "empty.fig",
                   {"top 0", "left 0", "gross ", "other ", "dependents ", "status 0", "period 0",
                    "ssRate "}},
        FixtureRow{"blanks_in_texts_are_kept",
                   "blanks_in_texts.fig",
                   {"top 20", "left 20", "gross   750.00 ", "other \t-25\t", "dependents  ",
                    "status 0", "period 0", "ssRate  6.2"}}),
    RowName());

// ---------------------------------------------------------------------------------------
// Integer items, one token on the first line

struct IntegerRow {
  std::string name;
  std::string firstLine;
  // A top value here also means the load completes with all eight items. Only the first line
  // varies; the second line is always "400".
  std::optional<std::int32_t> top;  // none: "Invalid numeric input" before any item
};

class IntegerItem : public SettingsTableTest<IntegerRow> {};

// Each row writes its token as the first line, followed by "400" as the left line and nothing
// more. The expected top is checked, and the check on left shows where the reader resumed after
// the top line.
TEST_P(IntegerItem, ReadsTopOrFails) {
  const IntegerRow& row = GetParam();
  const fs::path file = this->file();
  writeBytes(file, row.firstLine + "\r\n400\r\n");

  RecordingReceiver receiver;
  if (row.top) {
    ASSERT_TRUE(readSettingsFile(file, receiver));
    // The file has only two lines, yet eight calls are expected, because the items after the end
    // of the file still arrive as zero or empty.
    ASSERT_EQ(receiver.calls.size(), 8u);
    EXPECT_EQ(receiver.calls[0], "top " + std::to_string(*row.top));
    // A token ends at a blank or tab, and the rest of its line is skipped. For example, "30 abc"
    // gives top 30, and the next number is read from the following line, "400".
    EXPECT_EQ(receiver.calls[1], "left 400") << "the rest of the top line was not skipped";
  } else {
    // A bad token throws before the receiver sees anything, not even a top value.
    expectIoError([&] { readSettingsFile(file, receiver); }, 106, "Invalid numeric input");
    EXPECT_TRUE(receiver.calls.empty());
  }
}

// Decimal tokens must fit in a signed 32-bit value. Hex tokens use a $, x, X, 0x or 0X prefix,
// take no sign and are read as a 32-bit pattern, so $FFFFFFFF gives -1 and $80000000 gives
// INT32_MIN. Only the first 32 bytes of a token count: "000…0300" of 33 bytes is cut to "000…030",
// which is 30.
INSTANTIATE_TEST_SUITE_P(
    Tokens, IntegerItem,
    testing::Values(
        IntegerRow{"plain", "300", 300}, IntegerRow{"plus_sign", "+300", 300},
        IntegerRow{"minus_sign", "-25", -25}, IntegerRow{"minus_zero", "-0", 0},
        IntegerRow{"leading_zeros", "00042", 42}, IntegerRow{"largest", "2147483647", 2147483647},
        IntegerRow{"smallest", "-2147483648", INT32_MIN},
        IntegerRow{"one_past_largest", "2147483648", std::nullopt},
        IntegerRow{"one_past_smallest", "-2147483649", std::nullopt},
        IntegerRow{"far_out_of_range", "99999999999999999999", std::nullopt},
        IntegerRow{"dollar_hex", "$12C", 300}, IntegerRow{"x_hex", "x12c", 300},
        IntegerRow{"capital_x_hex", "X12C", 300}, IntegerRow{"zero_x_hex", "0x12C", 300},
        IntegerRow{"zero_capital_x_hex", "0X12c", 300},
        IntegerRow{"hex_all_ones_is_minus_one", "$FFFFFFFF", -1},
        IntegerRow{"hex_sign_bit_is_smallest", "$80000000", INT32_MIN},
        IntegerRow{"hex_leading_zeros", "$0000000FF", 255},
        IntegerRow{"hex_beyond_32_bits", "$100000000", std::nullopt},
        IntegerRow{"dollar_alone", "$", std::nullopt},
        IntegerRow{"zero_x_alone", "0x", std::nullopt},
        IntegerRow{"signed_hex", "-$5", std::nullopt},
        IntegerRow{"hex_with_sign_after_prefix", "$-5", std::nullopt},
        IntegerRow{"hex_with_plus_after_prefix", "0x+5", std::nullopt},
        IntegerRow{"bad_hex_digit", "$12G", std::nullopt},
        IntegerRow{"sign_alone", "-", std::nullopt}, IntegerRow{"plus_alone", "+", std::nullopt},
        IntegerRow{"letters", "abc", std::nullopt},
        IntegerRow{"letters_after_digits", "30abc", std::nullopt},
        IntegerRow{"decimal_point", "1.5", std::nullopt},
        IntegerRow{"exponent", "1e3", std::nullopt}, IntegerRow{"blank_then_words", "30 abc", 30},
        IntegerRow{"tab_then_words", "30\tabc", 30},
        // Every byte from 0 to 32 before the number is skipped, 26 (end-of-file mark) too.
        IntegerRow{"control_bytes_before", "\0\x1A\t \x1F"s + "300", 300},
        IntegerRow{"byte_above_127_is_part_of_the_token", "30\xA0", std::nullopt},
        IntegerRow{"thirty_two_bytes", "00000000000000000000000000000300", 300},
        IntegerRow{"thirty_three_bytes_cut", "000000000000000000000000000000300", 30},
        IntegerRow{"thirty_two_digits_overflow", "10000000000000000000000000000000000",
                   std::nullopt}),
    RowName());

using IntegerItemAtEnd = SettingsTest;

// Whitespace skipping before a number crosses line ends. Here it runs to the end of the file, so
// top reads as 0 and left, which starts at the end of the file, is 0 as well.
TEST_F(IntegerItemAtEnd, BlankLinesUpToTheEndReadAsZero) {
  const fs::path file = this->file();
  writeBytes(file, " \r\n\t\r\n\r\n");
  SettingsItems items;
  ASSERT_TRUE(readSettingsFile(file, items));
  EXPECT_EQ(items.top, 0);
  EXPECT_EQ(items.left, 0);
}

// ---------------------------------------------------------------------------------------
// Text items: the gross line, then the other/misc line

struct TextRow {
  std::string name;
  std::string grossLine;  // the bytes between the left line and the other/misc line
  std::string gross;
};

class TextItem : public SettingsTableTest<TextRow> {};

// The gross line sits between "1\r\n1\r\n" and "next\r\n". The other item reading as "next" proves
// that the gross text ended at its own line feed and consumed nothing more.
TEST_P(TextItem, ReadsTheLineAndEndsAtItsLineFeed) {
  const TextRow& row = GetParam();
  const fs::path file = this->file();
  writeBytes(file, "1\r\n1\r\n" + row.grossLine + "next\r\n");
  SettingsItems items;
  ASSERT_TRUE(readSettingsFile(file, items));
  EXPECT_EQ(items.gross, row.gross);
  EXPECT_EQ(items.other, "next");
}

// A carriage return is dropped wherever it appears in a text line, not only right before the line
// feed, as in "75\r0.00" giving 750.00. Every other byte is kept as it is, including blanks,
// control bytes, NUL and bytes above 127.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextItem,
    testing::Values(TextRow{"cr_lf", "750.00\r\n", "750.00"},
                    TextRow{"line_feed_only", "750.00\n", "750.00"},
                    TextRow{"empty_line", "\r\n", ""},
                    TextRow{"lone_cr_dropped", "75\r0.00\r\n", "750.00"},
                    TextRow{"two_crs_before_line_feed", "750.00\r\r\n", "750.00"},
                    TextRow{"cr_first", "\r750.00\r\n", "750.00"},
                    TextRow{"blanks_kept", "  7 5 0  \r\n", "  7 5 0  "},
                    TextRow{"control_bytes_kept", "\t\x1A\x01x\r\n", "\t\x1A\x01x"},
                    TextRow{"nul_kept", "7\0"s + "5\r\n", "7\0"s + "5"},
                    TextRow{"bytes_above_127_kept", "\xA3\xFF\x80\r\n", "\xA3\xFF\x80"}),
    RowName());

using TextItemAtEnd = SettingsTest;

// A file that ends right after a carriage return, with no line feed, still yields the text without
// the carriage return. The later text items are then empty.
TEST_F(TextItemAtEnd, CarriageReturnBeforeTheEndOfTheFileIsDropped) {
  const fs::path file = this->file();
  writeBytes(file, "1\r\n1\r\n750.00\r");
  SettingsItems items;
  ASSERT_TRUE(readSettingsFile(file, items));
  EXPECT_EQ(items.gross, "750.00");
  EXPECT_EQ(items.other, "");
}

// ---------------------------------------------------------------------------------------
// No file to load

struct NoFileRow {
  std::string name;
  std::function<void(const fs::path& file)> make;
};

class NoFile : public SettingsTableTest<NoFileRow> {};

// Both forms must report no file in the same way. The SettingsItems form must also leave its
// fields as they were; gross is preset to "untouched" to detect any write.
TEST_P(NoFile, ReturnsFalseAndCallsNothing) {
  const fs::path file = this->file();
  GetParam().make(file);
  RecordingReceiver receiver;
  EXPECT_FALSE(readSettingsFile(file, receiver));
  EXPECT_TRUE(receiver.calls.empty());

  SettingsItems items;
  items.gross = "untouched";
  EXPECT_FALSE(readSettingsFile(file, items));
  EXPECT_EQ(items.gross, "untouched");
}

// Each row creates a different path that is not a regular file: nothing at all, a non-empty
// folder, a FIFO, a link to /dev/null and a link to nothing. The link row for /dev/null shows that
// the kind of the target is what counts, not whether the name is a link.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NoFile,
    testing::Values(
        NoFileRow{"missing", [](const fs::path&) {}},
        NoFileRow{"folder",
                  [](const fs::path& file) {
                    fs::create_directory(file);
                    writeBytes(file / "inside", "300\r\n");
                  }},
        // Opened without waiting for a writer, then refused.
        NoFileRow{"fifo", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        NoFileRow{"device", [](const fs::path& file) { fs::create_symlink("/dev/null", file); }},
        NoFileRow{"dangling_link",
                  [](const fs::path& file) { fs::create_symlink("missing.fig", file); }}),
    RowName());

using NoFileBelowAFile = SettingsTest;

// A path through a file, as if the file were a folder, names no file either.
TEST_F(NoFileBelowAFile, PathThroughAFileIsNoFile) {
  // The path below runs through this regular file as if it were a folder. The load must return
  // false instead of throwing.
  writeBytes(folder.path() / "Payroll.fig", "300\r\n");
  RecordingReceiver receiver;
  EXPECT_FALSE(readSettingsFile(folder.path() / "Payroll.fig" / "Payroll.fig", receiver));
  EXPECT_TRUE(receiver.calls.empty());
}

using LinkedFile = SettingsTest;

// This is the counterpart of the /dev/null row: a link to a regular file is followed and loaded
// normally.
TEST_F(LinkedFile, IsReadThroughTheLink) {
  fs::copy_file(fixture("example.fig"), folder.path() / "real.fig");
  fs::create_symlink("real.fig", folder.path() / "Payroll.fig");
  SettingsItems items;
  ASSERT_TRUE(readSettingsFile(folder.path() / "Payroll.fig", items));
  EXPECT_EQ(items.top, 300);
}

// ---------------------------------------------------------------------------------------
// The convenience form over SettingsItems

using ItemsForm = SettingsTest;

TEST_F(ItemsForm, StoresEveryItemRead) {
  fs::copy_file(fixture("example.fig"), folder.path() / "Payroll.fig");
  SettingsItems items;
  ASSERT_TRUE(readSettingsFile(folder.path() / "Payroll.fig", items));
  EXPECT_EQ(items, (SettingsItems{300, 400, "750.00", "-25", "2", 1, 3, "0.0"}));
}

// Status, period and ssRate are preset to 7, 8 and "9". The letters on the status line fail the
// load, so these three keep their values while the five items before them are stored.
TEST_F(ItemsForm, ItemsAfterABadNumberKeepTheirValues) {
  fs::copy_file(fixture("letters_for_status.fig"), folder.path() / "Payroll.fig");
  SettingsItems items;
  items.status = 7;
  items.period = 8;
  items.ssRate = "9";
  EXPECT_THROW(readSettingsFile(folder.path() / "Payroll.fig", items), IoError);
  EXPECT_EQ(items, (SettingsItems{300, 400, "750.00", "-25", "2", 7, 8, "9"}));
}

// ---------------------------------------------------------------------------------------
// Descriptors and memory

// A receiver that fails at one item, as the window might while applying it.
class FailingReceiver : public RecordingReceiver {
 public:
  // This throws on the third item, after top and left have been delivered, so a receiver exception
  // escapes the reader in the middle of a load.
  void itemRead(SettingsItem item, const SettingsItems& read) override {
    if (item == SettingsItem::Gross) throw std::runtime_error("receiver failed");
    RecordingReceiver::itemRead(item, read);
  }
};

struct ClosingRow {
  std::string name;
  std::string content;  // empty: Payroll.fig is a folder
  bool throws;
  // This changes entries of the tracked operation table before the load, so that a system call can
  // be made to fail.
  std::function<void(detail::FileOps& ops)> inject = {};
  bool failingReceiver = false;
};

class ClosedOnEveryPath : public SettingsTableTest<ClosingRow> {};

// Descriptors are counted through the tracked operations. Whether the load returns or throws, none
// may stay open. The check that at least one was opened keeps the rows that never read the file,
// like the folder row, from passing without the reader having run at all.
TEST_P(ClosedOnEveryPath, EveryDescriptorOpenedIsClosed) {
  const ClosingRow& row = GetParam();
  const fs::path file = this->file();
  if (row.content.empty()) {
    fs::create_directory(file);
  } else {
    writeBytes(file, row.content);
  }
  TrackedFileOps tracked;
  if (row.inject) row.inject(tracked.ops);
  FailingReceiver failing;
  RecordingReceiver recording;
  SettingsReceiver& receiver = row.failingReceiver ? failing : recording;
  bool threw = false;
  try {
    readWith(tracked.table(), file, receiver);
  } catch (const std::exception&) {
    threw = true;
  }
  EXPECT_EQ(threw, row.throws);
  EXPECT_GT(tracked.opened, 0);
  EXPECT_TRUE(tracked.openDescriptors.empty());
}

// The folder row returns false without throwing, as in the no-file tests. The read and fstat rows
// fail a system call with EIO, and the receiver row throws from the receiver; all three must still
// close what was opened.
INSTANTIATE_TEST_SUITE_P(
    Paths, ClosedOnEveryPath,
    testing::Values(ClosingRow{"complete_load",
                               "300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n", false},
                    ClosingRow{"short_file", "300\r\n", false},
                    ClosingRow{"invalid_number", "abc\r\n", true},
                    ClosingRow{"not_a_regular_file", "", false},
                    ClosingRow{"receiver_throws", "300\r\n400\r\n750.00\r\n", true, nullptr, true},
                    ClosingRow{"read_fails", "300\r\n", true,
                               [](detail::FileOps& ops) {
                                 // Every read call fails with EIO, so the load fails on its first
                                 // attempt to read data.
                                 ops.read = [](int, void*, std::size_t) -> ssize_t {
                                   errno = EIO;
                                   return -1;
                                 };
                               }},
                    ClosingRow{"fstat_fails", "300\r\n", true,
                               [](detail::FileOps& ops) {
                                 ops.fstat = [](int, struct stat*) {
                                   errno = EIO;
                                   return -1;
                                 };
                               }}),
    RowName());

// Each item may take MaxItemBytes of the file before its line end; one byte more fails the
// load with "I/O error 223", the items before it applied.
struct BoundRow {
  std::string name;
  std::string file;
  std::size_t itemsRead;  // before the load stops; 8 when it completes
};

class ItemBound : public SettingsTableTest<BoundRow> {};

// A row expecting all eight items must load normally. Any other row must throw FileTooLarge with
// "I/O error 223" after exactly its listed number of items.
TEST_P(ItemBound, LongestItemLoadsAndOneByteMoreFails) {
  const BoundRow& row = GetParam();
  writeBytes(file(), row.file);
  RecordingReceiver receiver;
  if (row.itemsRead == SettingsLines.size()) {
    ASSERT_TRUE(readSettingsFile(file(), receiver));
  } else {
    expectIoError([&] { readSettingsFile(file(), receiver); }, FileTooLarge, "I/O error 223");
  }
  EXPECT_EQ(receiver.calls.size(), row.itemsRead);
}

// These are lines four to eight of the file, which follow the gross line in every row.
const std::string Tail = "0.00\r\n1\r\n0\r\n0\r\n6.2\r\n";
const std::string Longest(MaxItemBytes, '7');
// Together with "20", these blanks make a first line of exactly MaxItemBytes bytes before its CR
// LF. Two more blanks push it two bytes over the bound, so the bytes skipped before a number count
// toward that item's bound.
const std::string Blanks(MaxItemBytes - 2, ' ');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Items, ItemBound, testing::Values(
    BoundRow{"text_of_the_bound", "20\r\n20\r\n" + Longest + "\r\n" + Tail, 8},
    BoundRow{"text_of_the_bound_ended_by_a_line_feed", "20\r\n20\r\n" + Longest + "\n" + Tail, 8},
    BoundRow{"text_one_byte_past", "20\r\n20\r\n" + Longest + "7\r\n" + Tail, 2},
    BoundRow{"text_past_without_a_line_end", "20\r\n20\r\n" + Longest + "77", 2},
    BoundRow{"carriage_returns_count", "20\r\n20\r\n" + std::string(MaxItemBytes + 2, '\r') + "\n" + Tail, 2},
    BoundRow{"blanks_before_a_number", Blanks + "20\r\n20\r\n0.00\r\n" + Tail, 8},
    BoundRow{"blanks_past", Blanks + "  20\r\n20\r\n0.00\r\n" + Tail, 0},
    BoundRow{"rest_of_a_number_line_past", "20 " + Longest + "\r\n20\r\n0.00\r\n" + Tail, 0}),
    RowName());
// clang-format on

// A text across several buffer refills with a carriage return inside: read whole, the
// carriage return dropped.
TEST_F(SettingsTest, LongTextLoadsWhole) {
  SettingsItems written;
  // At MaxItemBytes - 1 bytes, the line is one byte under the bound.
  written.gross.assign(MaxItemBytes - 1, '7');
  // Put into the file's bytes: the writer takes no line break inside an item.
  std::string bytes = settingsText(written);
  // The byte 1000 positions after the first '7' becomes a carriage return. The line keeps its
  // length, and the text should read back with that one byte removed.
  bytes[bytes.find('7') + 1000] = '\r';
  writeBytes(file(), bytes);
  SettingsItems read;
  ASSERT_TRUE(readSettingsFile(file(), read));
  std::string expected = written.gross;
  expected.erase(1000, 1);
  EXPECT_TRUE(read.gross == expected);
  // A matching rate shows that the items after the long text still start on the right lines.
  EXPECT_EQ(read.ssRate, written.ssRate);
}

using ReadsNoMoreThanNeeded = SettingsTest;

TEST_F(ReadsNoMoreThanNeeded, StopsAfterTheLastItem) {
  const fs::path file = this->file();
  // The eight lines of start values are followed by 16 MiB of 'z' with no line break.
  writeBytes(file, settingsText(SettingsItems{}) + std::string(16 * 1024 * 1024, 'z'));

  TrackedFileOps tracked;
  std::size_t bytesRead = 0;
  // This wraps the tracked read so that descriptors are still counted, and adds up the bytes
  // actually returned.
  tracked.ops.read = [&bytesRead, read = tracked.ops.read](int fd, void* buffer, std::size_t size) {
    const ssize_t count = read(fd, buffer, size);
    if (count > 0) bytesRead += static_cast<std::size_t>(count);
    return count;
  };
  RecordingReceiver receiver;
  ASSERT_TRUE(readWith(tracked.table(), file, receiver));
  EXPECT_EQ(receiver.calls, callsFor(SettingsItems{}));
  // The limit of 1 MiB is far below the 16 MiB tail, so any read that continued through the tail
  // would fail here.
  EXPECT_LT(bytesRead, 1024u * 1024u) << "the reader went on past the eighth line";
}

}  // namespace
}  // namespace payroll::test
