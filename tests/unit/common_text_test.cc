/*
 * Checks a fixed-capacity text type and the helpers that upper-case text and read decimal or hex
 * numbers. The text cases cut at the capacity and edit by positions that start at one, which
 * leaves 0 free to mean not found. The number cases run tables through lenient readers that answer
 * 0 for text they refuse, and set the decimal one beside the strict IsWholeNumber. The tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/strings.h"
#include "common/text.h"

namespace qb {
namespace {

TEST(Text, CutsOnStoreAndOnAppend) {
  Text<5> t("abcdefg");
  EXPECT_EQ(t.view(), "abcde");
  t = "xy";
  // Three places are left after "xy", so the append keeps "123" and drops "45"; appending to the
  // full text then changes nothing.
  t += "12345";
  EXPECT_EQ(t.view(), "xy123");
  t += 'z';
  EXPECT_EQ(t.view(), "xy123");
  Text<3> narrower = t;
  EXPECT_EQ(narrower.view(), "xy1");
}

TEST(Text, PositionsCountFromOne) {
  Text<> t("hello %WHIS bob");
  EXPECT_EQ(t.Pos("%WHIS"), 7u);
  EXPECT_EQ(t.Pos("nothing"), 0u);
  EXPECT_EQ(t.At(1), 'h');
  EXPECT_EQ(t.At(99), 0);
  // Position 7 is the percent sign. Six characters take the five of the token and the blank after
  // it, so one blank remains between the words.
  t.Delete(7, 6);
  EXPECT_EQ(t.view(), "hello bob");
  t.Insert("big ", 7);
  EXPECT_EQ(t.view(), "hello big bob");
  EXPECT_EQ(t.Copy(7, 3), "big");
  t.Delete(0, 3);  // outside the text: nothing happens
  t.Delete(50, 3);
  EXPECT_EQ(t.view(), "hello big bob");
}

TEST(Text, InsertCutsTheResult) {
  Text<8> t("abcdefgh");
  // The insert makes abXYcdefgh, ten characters, and the capacity of eight drops g and h.
  t.Insert("XY", 3);
  EXPECT_EQ(t.view(), "abXYcdef");
}

TEST(UpCaseStr, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpCaseStr("abc XYZ 09 `%\x81\xa4"), "ABC XYZ 09 `%\x81\xa4");
  EXPECT_EQ(UpCaseStr(""), "");
}

// The number readers of the drop files, the node control file and the
// command line: every form they take and refuse.
struct NumberCase {
  const char* text;
  std::int32_t value;
  bool whole;  // the strict test of the node argument
};

TEST(ReadNumber, LenientWholeNumbers) {
  const NumberCase cases[] = {
      {"42", 42, true},
      {"   42", 42, false},  // leading blanks are skipped by the lenient reading only
      {"\t42", 0, false},    // a blank is a space, not a tab
      {"42 ", 0, false},     // nothing may follow
      {" 42 ", 0, false},
      {"4 2", 0, false},
      {"-7", -7, true},
      {"+7", 7, true},
      {"  -7", -7, false},
      {"- 7", 0, false},
      {"+-5", 0, false},
      {"--5", 0, false},
      {"-", 0, false},
      {"+", 0, false},
      {"", 0, false},
      {" ", 0, false},
      {"01", 1, true},
      {"000000000000000000000042", 42, true},
      {"-0", 0, true},
      {"2147483647", 2147483647, true},
      {"2147483648", 0, false},
      {"-2147483648", -2147483647 - 1, true},
      {"-2147483649", 0, false},
      {"99999999999999999999", 0, false},
      {"12abc", 0, false},
      {"abc", 0, false},
      {"1.5", 0, false},
      {"1e3", 0, false},
      {"0x10", 0, false},
      {"FF", 0, false},
      {"/L", 0, false},
  };
  // A refused text and a true zero both read as 0; the strict test tells "-0" from "abc".
  for (const NumberCase& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(IsWholeNumber(c.text), c.whole) << '"' << c.text << '"';
  }
}

TEST(ReadNumber, NarrowerFieldKeepsTheLowBits) {
  // 270 is 256 + 14 and 65537 is 65536 + 1, so the casts leave 14 and 1.
  EXPECT_EQ(static_cast<std::uint8_t>(ReadNumber("270")), 14);
  EXPECT_EQ(static_cast<std::uint16_t>(ReadNumber("65537")), 1);
}

TEST(ReadHexNumber, WithoutPrefix) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"2F8", 0x2F8},   {"3f8", 0x3F8},
      {"  3F8", 0x3F8}, {"3F8 ", 0},
      {"003F8", 0x3F8}, {"-ff", -0xFF},
      {"+ff", 0xFF},    {"7FFFFFFF", 0x7FFFFFFF},
      {"80000000", 0},  {"-80000000", -2147483647 - 1},
      {"0x3F8", 0},     {"3G8", 0},
      {"", 0},          {"-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadHexNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace qb
