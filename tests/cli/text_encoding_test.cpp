/*
 * Checks the conversion between the tool's input encodings and UTF-8: InputDecoder pulls bytes
 * from a source and hands out UTF-8, OutputEncoder takes UTF-8 and emits the chosen encoding, and
 * encodingNamed, encodingName and printableText map names and escape text for display. The UTF-16
 * inputs are built from Utf8Text with utf8SequenceAt, fed in through test::chunkedSource and
 * drained in fixed read sizes. This lets one table try every place a character can be cut. Refused
 * inputs are checked by the exact EncodingError message, byte offset included.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "chunked_source.hpp"
#include "cli/printable_text.hpp"
#include "cli/text_encoding.hpp"
#include "expect_error.hpp"
#include "row_name.hpp"

namespace payroll {
namespace {

using test::PrintTo;

// A UTF-8 text with every length of sequence: 2 bytes (ü), 3 (€, the Unicode minus) and 4
// (a character beyond the basic plane, two UTF-16 units).
const std::string Utf8Text =
    "\xEF\xBB\xBF"
    "Employee\tGross Pay\r\nJ\xC3\xBCrgen M\xC3\xBCller\t\xE2\x82\xAC"
    "5\t"
    "\xE2\x88\x92"
    "1\r\n\xF0\x9F\x98\x80\t1\r\n";

// The same text in UTF-16, built unit by unit.
std::string utf16(const std::string& utf8, bool big) {
  std::string out;
  // Splits a 16-bit unit into its two bytes and appends them in the requested order, so 0x20AC
  // becomes 20 AC big endian and AC 20 little endian.
  const auto unit = [&](std::uint32_t value) {
    const char high = static_cast<char>(value >> 8);
    const char low = static_cast<char>(value & 0xFF);
    out += big ? std::string{high, low} : std::string{low, high};
  };
  std::string_view rest = utf8;
  while (!rest.empty()) {
    std::uint32_t codePoint = 0;
    const std::size_t length = utf8SequenceAt(rest, codePoint);
    // A length of zero means no valid sequence starts here; throwing stops the test instead of
    // building a wrong input.
    if (length == 0) throw std::logic_error("the test's text is no UTF-8");
    // Characters above the basic plane become a surrogate pair; for example, U+10437 minus 0x10000
    // is 0x437, giving 0xD800 + 1 = D801 and 0xDC00 + 0x37 = DC37.
    if (codePoint >= 0x10000) {
      unit(0xD800 + ((codePoint - 0x10000) >> 10));
      unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      // The mark at the start of Utf8Text decodes to U+FEFF and comes out here as the bytes FF FE
      // or FE FF.
      unit(codePoint);
    }
    rest.remove_prefix(length);
  }
  return out;
}

// Decodes all of input, given chunk bytes at a time by the source and taken readSize bytes
// at a time by the reader.
std::string decodeAll(InputDecoder& decoder, std::size_t readSize) {
  std::string out;
  std::string buffer(readSize, '\0');
  // A read of zero bytes ends the loop, so the decoder must return zero only at the end of the
  // input; a readSize of 1 asks for less than one character.
  while (const std::size_t got = decoder.read(buffer.data(), buffer.size())) {
    out.append(buffer, 0, got);
  }
  return out;
}

std::string encodeAll(TextEncoding encoding, std::string_view text, std::size_t chunk) {
  std::string out;
  OutputEncoder encoder(encoding, [&](std::string_view part) { out.append(part); });
  // substr clips the last slice, so text whose size is not a multiple of chunk is still written
  // whole.
  for (std::size_t at = 0; at < text.size(); at += chunk) encoder.write(text.substr(at, chunk));
  // finish() must follow the last write, since the encoder can still hold part of a sequence cut
  // at a slice's end.
  encoder.finish();
  return out;
}

// The name labels the test through RowName and labels failures through PrintTo.
struct RoundTrip {
  const char* name;
  bool big;
  std::optional<TextEncoding> given;  // what -e says; a mark decides before it
  // Whether the text keeps its leading byte-order mark.
  bool mark;
};

class Utf16RoundTrip : public testing::TestWithParam<RoundTrip> {};

// UTF-16 is read as UTF-8 and written back to the same bytes, whatever sizes the source
// gives and the reader asks for: every place a character or a surrogate pair can be cut.
TEST_P(Utf16RoundTrip, ReadsAsUtf8AndWritesTheSameBytes) {
  const RoundTrip& c = GetParam();
  // Dropping the first three bytes removes the UTF-8 mark, so the UTF-16 input has no mark either.
  const std::string text = c.mark ? Utf8Text : Utf8Text.substr(3);
  const std::string input = utf16(text, c.big);
  const TextEncoding expected = c.big ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
  // Chunks of 1, 3 and 7 bytes cut units and surrogate pairs at every offset; input.size() gives
  // everything in one piece.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, input.size()}) {
    for (const std::size_t readSize :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}}) {
      InputDecoder decoder(test::chunkedSource(input, chunk), c.given);
      // ASSERT stops at the first failing pair of sizes, and the message names them.
      ASSERT_EQ(decodeAll(decoder, readSize), text) << chunk << " " << readSize;
      EXPECT_EQ(decoder.encoding(), expected);
    }
    // The encoder writes the mark only when the text has one, so both the marked and the unmarked
    // rows compare equal to input.
    EXPECT_EQ(encodeAll(expected, text, chunk), input) << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, Utf16RoundTrip,
    testing::Values(
        RoundTrip{"little endian with a mark", false, std::nullopt, true},
        RoundTrip{"big endian with a mark", true, std::nullopt, true},
        RoundTrip{"the mark decides over the option", true, TextEncoding::Utf16Le, true},
        RoundTrip{"little endian without a mark by the option", false, TextEncoding::Utf16Le,
                  false},
        RoundTrip{"big endian without a mark by the option", true, TextEncoding::Utf16Be, false}),
    test::RowName{});

// UTF-8 and the single-byte encodings pass through as they stand.
TEST(InputDecoder, PassesOtherEncodingsThrough) {
  const std::string latin = "name\r\nM\xFCller\r\n\xFF\xFF";
  for (const std::optional<TextEncoding> given :
       {std::optional<TextEncoding>{}, std::optional{TextEncoding::Windows1252},
        std::optional{TextEncoding::Latin1}}) {
    InputDecoder decoder(test::chunkedSource(latin, 3), given);
    EXPECT_EQ(decodeAll(decoder, 2), latin);
    // Without a given encoding the decoder reports UTF-8, even though the bytes are not valid
    // UTF-8.
    EXPECT_EQ(decoder.encoding(), given.value_or(TextEncoding::Utf8));
    EXPECT_EQ(encodeAll(decoder.encoding(), latin, 4), latin);
  }
}

struct Broken {
  const char* name;
  std::string input;
  std::optional<TextEncoding> given;
  std::string message;
};

class InputDecoderRefuses : public testing::TestWithParam<Broken> {};

TEST_P(InputDecoderRefuses, WithAMessage) {
  const Broken& c = GetParam();
  // A chunk of 5 puts the faults across chunk borders, while the offsets in the messages still
  // count from the start of the whole input.
  InputDecoder decoder(test::chunkedSource(c.input, 5), c.given);
  test::expectError<EncodingError>([&] { decodeAll(decoder, 64); }, c.message);
}

// The offsets count the mark too: in "an odd number of bytes" the mark and 'n' fill bytes 0 to 3,
// so the stray byte is byte 4.
INSTANTIATE_TEST_SUITE_P(
    Faults, InputDecoderRefuses,
    testing::Values(
        Broken{"UTF-16 LE without a mark", std::string("n\0a\0m\0e\0", 8), std::nullopt,
               "the input has a NUL byte at byte 1: it is no text in utf-8. It looks like "
               "UTF-16 little-endian without a byte-order mark: -e utf-16le reads it"},
        Broken{"UTF-16 BE without a mark", std::string("\0n\0a\0m\0e", 8),
               TextEncoding::Windows1252,
               "the input has a NUL byte at byte 0: it is no text in windows-1252. It looks "
               "like UTF-16 big-endian without a byte-order mark: -e utf-16be reads it"},
        Broken{"a NUL later on", std::string("name\ngross\n\0\0", 13), std::nullopt,
               "the input has a NUL byte at byte 11: it is no text in utf-8. If it is UTF-16 "
               "without a byte-order mark, -e utf-16le or -e utf-16be reads it"},
        Broken{"an odd number of bytes", std::string("\xFF\xFEn\0a", 5), std::nullopt,
               "the input ends inside a UTF-16 character at byte 4"},
        Broken{"a lone surrogate", std::string("\xFF\xFEn\0\x00\xDC", 6), std::nullopt,
               "the input has a lone UTF-16 surrogate at byte 4"},
        Broken{"a high surrogate at the end", std::string("\xFE\xFF\xD8\x00", 4), std::nullopt,
               "the input has a lone UTF-16 surrogate at byte 2"}),
    test::RowName{});

// Each lone continuation byte or cut sequence becomes U+FFFD, written FD FF in little endian, and
// the next character still comes through.
TEST(OutputEncoder, WritesBytesThatAreNoUtf8AsReplacements) {
  // A lone continuation byte, a sequence cut by another byte, and one cut by the end.
  EXPECT_EQ(encodeAll(TextEncoding::Utf16Le,
                      "a\x80"
                      "b\xC3"
                      "c\xE2\x82",
                      1),
            std::string("a\0\xFD\xFF"
                        "b\0\xFD\xFF"
                        "c\0\xFD\xFF",
                        12));
}

TEST(EncodingNamed, TakesTheOptionsNamesInAnyCase) {
  EXPECT_EQ(encodingNamed("UTF-16LE"), TextEncoding::Utf16Le);
  EXPECT_EQ(encodingNamed("Windows-1252"), TextEncoding::Windows1252);
  EXPECT_EQ(encodingNamed("latin-1"), TextEncoding::Latin1);
  // The name without its hyphen is refused, so names must match one of the accepted spellings
  // exactly, apart from case.
  EXPECT_EQ(encodingNamed("utf16"), std::nullopt);
  for (const TextEncoding encoding :
       {TextEncoding::Utf8, TextEncoding::Windows1252, TextEncoding::Latin1, TextEncoding::Utf16Le,
        TextEncoding::Utf16Be}) {
    // Every encoding's printed name reads back as the same encoding.
    EXPECT_EQ(encodingNamed(encodingName(encoding)), encoding);
  }
  EXPECT_EQ(encodingNames(), "utf-8, windows-1252, latin-1, utf-16le and utf-16be");
}

struct Printable {
  const char* name;
  std::string text;
  TextEncoding encoding;
  std::string shown;
};

class PrintableText : public testing::TestWithParam<Printable> {};

// Bytes are shown as \xHH when they are controls (tab, CR and LF included), DEL, C1 controls,
// bytes that are not valid in the given encoding, or 0x81 in Windows-1252. Text in the other
// encodings is decoded to UTF-8.
TEST_P(PrintableText, EscapesWhatATerminalWouldObey) {
  const Printable& c = GetParam();
  EXPECT_EQ(printableText(c.text, c.encoding), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableText,
    testing::Values(Printable{"a UTF-16 mark and a NUL",
                              std::string("\xFF\xFE"
                                          "E\0m",
                                          5),
                              TextEncoding::Utf8, "\\xFF\\xFEE\\x00m"},
                    Printable{"controls and escape sequences", "a\tb\r\n\x1B[2J\x7F",
                              TextEncoding::Utf8, "a\\x09b\\x0D\\x0A\\x1B[2J\\x7F"},
                    Printable{"UTF-8 characters stay",
                              "J\xC3\xBCrgen \xE2\x88\x92"
                              "5",
                              TextEncoding::Utf8,
                              "J\xC3\xBCrgen \xE2\x88\x92"
                              "5"},
                    Printable{"a C1 control in UTF-8",
                              "a\xC2\x9B"
                              "b",
                              TextEncoding::Utf8, "a\\xC2\\x9Bb"},
                    Printable{"a byte that is no UTF-8", "M\xFCller", TextEncoding::Utf8,
                              "M\\xFCller"},
                    Printable{"Windows-1252 decoded", "M\xFCller \x80 \x81",
                              TextEncoding::Windows1252, "M\xC3\xBCller \xE2\x82\xAC \\x81"},
                    Printable{"Latin-1 decoded, its C1 controls escaped", "M\xFCller \x80",
                              TextEncoding::Latin1, "M\xC3\xBCller \\x80"}),
    test::RowName{});

}  // namespace
}  // namespace payroll
