/*
 * Checks the fixed-capacity text type and the number and case helpers around it. Text cuts
 * silently at its capacity whenever it is stored, appended to or inserted into, and its positions
 * count from 1, with 0 meaning not found. The number readers answer 0 for input they cannot take,
 * so a caller that must tell a real 0 from bad input needs the strict test beside them.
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
  t.Insert("XY", 3);
  // The full result would be "abXYcdefgh"; the cut to 8 drops the old tail "gh", not the inserted
  // part.
  EXPECT_EQ(t.view(), "abXYcdef");
}

TEST(UpCaseStr, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpCaseStr("abc XYZ 09 `%\x81\xa4"), "ABC XYZ 09 `%\x81\xa4");
  EXPECT_EQ(UpCaseStr(""), "");
}

struct NumberCase {
  const char* text;
  std::int32_t value;
  bool whole;  // the strict test of the node argument
};

TEST(ReadNumber, LenientWholeNumbers) {
  const NumberCase cases[] = {
      {"42", 42, true},         {"   42", 42, false},
      {"-7", -7, true},         {"+7", 7, true},
      {"12abc", 0, false},      {"abc", 0, false},
      {"", 0, false},           {"-", 0, false},
      {"--5", 0, false},        {"2147483647", 2147483647, true},
      {"2147483648", 0, false}, {"-2147483648", -2147483647 - 1, true},
      {"1.5", 0, false},        {"42 ", 0, false},
      {"/L", 0, false},         {"01", 1, true},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(IsWholeNumber(c.text), c.whole) << '"' << c.text << '"';
  }
}

TEST(ReadNumber, NarrowerFieldKeepsTheLowBits) {
  // 270 - 256 = 14, and below 65537 - 65536 = 1.
  EXPECT_EQ(static_cast<std::uint8_t>(ReadNumber("270")), 14);
  EXPECT_EQ(static_cast<std::uint16_t>(ReadNumber("65537")), 1);
}

TEST(ReadHexNumber, WithoutPrefix) {
  EXPECT_EQ(ReadHexNumber("2F8"), 0x2F8);
  EXPECT_EQ(ReadHexNumber("3f8"), 0x3F8);
  EXPECT_EQ(ReadHexNumber("0x3F8"), 0);
  EXPECT_EQ(ReadHexNumber(""), 0);
}

}  // namespace
}  // namespace qb
