// The key decoder: terminal sequences of the common terminals as PC keys,
// fed whole and byte by byte, and what happens to everything else.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/key_decoder.h"

namespace {

using platform::KeyDecoder;

std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

struct Case {
  const char* bytes;
  int scan;
};

constexpr Case kCases[] = {
    // xterm
    {"\x1b[A", 72},
    {"\x1b[B", 80},
    {"\x1b[C", 77},
    {"\x1b[D", 75},
    {"\x1b[H", 71},
    {"\x1b[F", 79},
    {"\x1bOA", 72},
    {"\x1bOD", 75},
    {"\x1bOH", 71},
    {"\x1bOF", 79},
    {"\x1bOP", 59},
    {"\x1bOQ", 60},
    {"\x1bOR", 61},
    {"\x1bOS", 62},
    {"\x1b[15~", 63},
    {"\x1b[17~", 64},
    {"\x1b[18~", 65},
    {"\x1b[19~", 66},
    {"\x1b[20~", 67},
    {"\x1b[21~", 68},
    // VT220
    {"\x1b[1~", 71},
    {"\x1b[2~", 82},
    {"\x1b[3~", 83},
    {"\x1b[4~", 79},
    {"\x1b[5~", 73},
    {"\x1b[6~", 81},
    {"\x1b[11~", 59},
    {"\x1b[12~", 60},
    {"\x1b[13~", 61},
    {"\x1b[14~", 62},
    // linux console
    {"\x1b[[A", 59},
    {"\x1b[[B", 60},
    {"\x1b[[C", 61},
    {"\x1b[[D", 62},
    {"\x1b[[E", 63},
};

TEST(KeyDecoder, SequencesBecomeExtendedKeys) {
  for (const Case& c : kCases) {
    KeyDecoder whole;
    std::string out;
    whole.Feed(c.bytes, out);
    EXPECT_EQ(out, Ext(c.scan)) << c.bytes + 1;
    EXPECT_FALSE(whole.Holding());

    KeyDecoder split;  // the same sequence arriving one byte per read
    std::string out2;
    for (const char* p = c.bytes; *p != '\0'; ++p) split.Feed(std::string_view(p, 1), out2);
    EXPECT_EQ(out2, Ext(c.scan)) << c.bytes + 1;
  }
}

TEST(KeyDecoder, PlainBytesAndTheirTranslations) {
  KeyDecoder d;
  std::string out;
  d.Feed(std::string("a\x7f\n\r\x03\x08\xe9 ", 8), out);
  EXPECT_EQ(out, std::string("a\x08\r\r\x03\x08\xe9 ", 8));
}

TEST(KeyDecoder, SequencesBetweenKeysInOneFeed) {
  KeyDecoder d;
  std::string out;
  d.Feed("x\x1b[Ay\x1b[6~\x1bOPz", out);
  EXPECT_EQ(out, "x" + Ext(72) + "y" + Ext(81) + Ext(59) + "z");
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  KeyDecoder d;
  std::string out;
  d.Feed("a\x1b[1;5Ab\x1b[99~c\x1bOxd\x1b[[Ze\x1b[200~f", out);
  EXPECT_EQ(out, "abcdef");
  out.clear();
  d.Feed("\x1b[" + std::string(40, '1') + "~g", out);  // runaway parameters
  EXPECT_EQ(out, "g");
}

TEST(KeyDecoder, LoneEscapeWaitsForTimeout) {
  KeyDecoder d;
  std::string out;
  d.Feed("\x1b", out);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(d.Holding());
  d.Timeout(out);
  EXPECT_EQ(out, "\x1b");
  EXPECT_FALSE(d.Holding());
  out.clear();
  d.Timeout(out);  // nothing held: nothing given
  EXPECT_EQ(out, "");

  d.Feed("\x1b[", out);  // an unfinished sequence is given as the keys it was
  d.Timeout(out);
  EXPECT_EQ(out, "\x1b[");
}

TEST(KeyDecoder, EscapeFollowedByOtherKeys) {
  KeyDecoder d;
  std::string out;
  d.Feed("\x1b\x1b", out);  // the first is a key, the second may begin a sequence
  EXPECT_EQ(out, "\x1b");
  d.Feed("[B", out);
  EXPECT_EQ(out, "\x1b" + Ext(80));
  out.clear();
  d.Feed("\x1bq", out);
  EXPECT_EQ(out, "\x1bq");
  out.clear();
  d.Feed("\x1b[2\x03", out);  // a control byte cuts a sequence short and is kept
  EXPECT_EQ(out, "\x03");
  EXPECT_FALSE(d.Holding());
}

}  // namespace
