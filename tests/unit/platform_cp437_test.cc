// The code page 437 codec: UTF-8 input decoded into the characters it shows,
// in pieces of any size, and code page 437 encoded as UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp437.h"

namespace {

using platform::Utf8ToCp437;

// Uses a fresh decoder for each call, so no partial character carries over between cases. Finish
// turns an incomplete tail into '?'; without it "x\xE2\x94" would give only "x".
std::string Decode(const std::string& utf8) {
  Utf8ToCp437 decoder;
  std::string out;
  decoder.Feed(utf8, out);
  decoder.Finish(out);
  return out;
}

TEST(Utf8ToCp437, DecodesWhatTheCharactersShow) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp437;
  };
  // Malformed input gives one '?' for each rejected piece, not for each byte. E2 94 is a valid
  // beginning, so cut short it is one '?', while E0 80 can begin no character, so E0 80 AF gives
  // three. The explicit length 9 keeps the trailing NUL, and split literals stop a hex escape from
  // taking in the letter after it.
  const Case kCases[] = {
      {"ASCII and control keys pass", std::string("ab\r\x1b[A\x7f\t\x00", 9),
       std::string("ab\r\x1b[A\x7f\t\x00", 9)},
      {"two-byte letters", "\xC3\xA9\xC3\x87\xC3\x9F", "\x82\x80\xE1"},
      {"three-byte box and block", "\xE2\x94\x80\xE2\x96\x88\xE2\x95\x90", "\xC4\xDB\xCD"},
      {"no-break space and pound", "\xC2\xA0\xC2\xA3", "\xFF\x9C"},
      {"outside the code page", "\xE2\x82\xAC x \xC5\x93", "? x ?"},
      {"four-byte character", "\xF0\x9F\x98\x80!", "?!"},
      {"pictures of control characters", "\xE2\x98\xBA\xE2\x8C\x82", "??"},
      {"lone continuation bytes",
       "a\x80\xBF"
       "b",
       "a??b"},
      {"bytes UTF-8 never uses", "\xC0\xAF\xC1\xF5\xFF", "?????"},
      {"overlong three-byte form", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"cut short by ASCII",
       "\xC3"
       "A\xE2\x94"
       "B",
       "?A?B"},
      {"cut short by a new lead byte", "\xE2\xC3\xA9", "?\x82"},
      {"unfinished at the end", "x\xE2\x94", "x?"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Decode(c.utf8), c.cp437) << c.name;
  }
}

TEST(Utf8ToCp437, CharactersSplitAcrossReads) {
  const std::string text =
      "h\xC3\xA9llo \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xCE\xB1\xF0\x9F\x98\x80z";
  const std::string whole = Decode(text);
  // Asserted first, because the loop below only compares split decodings with this one.
  ASSERT_EQ(whole, "h\x82llo \xDA\xC4\xBF \xE0?z");
  // Both ends are included, so the first or the second piece is also tried empty.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8ToCp437 decoder;
    std::string out;
    decoder.Feed(text.substr(0, cut), out);
    // What is out before the second piece must already be final. Cut at 2, the first piece ends in
    // a lone C3, so this must be "h" and not "h?".
    const std::string before = out;
    decoder.Feed(text.substr(cut), out);
    decoder.Finish(out);
    EXPECT_EQ(out, whole) << "cut at " << cut;
    EXPECT_EQ(whole.compare(0, before.size(), before), 0) << "cut at " << cut;
  }
  Utf8ToCp437 one_at_a_time;
  std::string out;
  // Needs no Finish: the closing 'z' is complete in itself, so nothing is left pending.
  for (const char byte : text) one_at_a_time.Feed(byte, out);
  EXPECT_FALSE(one_at_a_time.Pending());
  EXPECT_EQ(out, whole);
}

TEST(Utf8ToCp437, PendingWhileACharacterIsIncomplete) {
  Utf8ToCp437 decoder;
  std::string out;
  decoder.Feed("\xE2\x94", out);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(out, "");
  decoder.Feed('\x80', out);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(out, "\xC4");
}

TEST(Cp437Codec, EveryUpperHalfCharacterRoundTrips) {
  std::string upper;
  for (int ch = 128; ch < 256; ++ch) upper += static_cast<char>(ch);
  const std::string utf8 = platform::Cp437ToUtf8(upper);
  EXPECT_EQ(Decode(utf8), upper);
  for (int ch = 128; ch < 256; ++ch) {
    EXPECT_EQ(platform::Cp437FromCodePoint(platform::Cp437CodePoint(static_cast<std::uint8_t>(ch))),
              static_cast<std::uint8_t>(ch));
  }
  // The reverse lookup covers the upper half only; ASCII has no value here, nor has the picture of
  // a control character.
  EXPECT_FALSE(platform::Cp437FromCodePoint(U'A').has_value());
  EXPECT_FALSE(platform::Cp437FromCodePoint(U'\u263A').has_value());
}

TEST(Cp437Codec, StreamEncodingKeepsControlsAndEncodesTheUpperHalf) {
  // Bytes 07 and 01 stay control codes instead of becoming their pictures, while FF becomes the
  // no-break space, C2 A0.
  EXPECT_EQ(platform::Cp437ToUtf8(std::string("A\r\n\x1b[1m\x07\x01\x82\xC4\xFF", 12)),
            std::string("A\r\n\x1b[1m\x07\x01\xC3\xA9\xE2\x94\x80\xC2\xA0"));
}

}  // namespace
