/*
 * Checks the two colour-code writers of the configuration screen and the centring of its titles by
 * reading back the characters, colours and cursor of the console. ConWrite and ConWriteLine
 * understand back-tick codes, which set the foreground; ConWritePipe understands bar codes with
 * two digits, which set the foreground or the background. Neither reads the other's codes. Both
 * work on the same console attribute, so a colour set by one call stays for the next, whichever
 * writer makes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/con_write.h"
#include "tests/unit/config_screen_fixture.h"

namespace qb {
namespace {

using ConWriteTest = testing::ConsoleScreenTest;

TEST_F(ConWriteTest, BackTickCodesColourWhatFollows) {
  ConWrite("`2green`0 light");
  EXPECT_EQ(Row(1), "green light");
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(Fore(x, 1), 2) << x;
  // The code takes no cell, so the blank after it is column 6 and already has the new colour.
  for (int x = 6; x <= 11; ++x) EXPECT_EQ(Fore(x, 1), 10) << x;
  EXPECT_EQ(Screen().CursorColumn(), 12);
  EXPECT_EQ(Screen().CursorRow(), 1);
  EXPECT_EQ(platform::console::TextAttr() & 0x0F, 10);  // the last code stays set
}

TEST_F(ConWriteTest, EveryBackTickCodeOfTheTable) {
  const std::string codes = "1234567890!@#$%^";
  // The digits give 1 to 9 and then 10 for '0'; the shifted signs go on from 11. '%' and '^' both
  // end at 15.
  const std::vector<int> colours = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    ConWrite(std::string("`") + codes[i] + "x");
    EXPECT_EQ(Fore(static_cast<int>(i) + 1, 1), colours[i]) << codes[i];
  }
  EXPECT_EQ(Row(1), std::string(16, 'x'));
}

TEST_F(ConWriteTest, SequencesThatFormNoCodeAreWrittenAsTheyStand) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a``b", "a``b"},           {"`.x", "`.x"},   {"`a", "`a"},   {"` x", "` x"},
      {"\x60\xB0z", "\x60\xB0z"}, {"end`", "end`"}, {"``2", "``2"}, {"|15bar", "|15bar"},
  };
  for (const Case& c : cases) {
    // A fresh screen for each case puts the cursor back at column 1, and colour 6 would show any
    // code taken by mistake.
    SetUp();
    platform::console::TextColor(6);
    ConWrite(c.text);
    EXPECT_EQ(Row(1), c.shown) << c.text;
    EXPECT_EQ(Screen().CursorColumn(), static_cast<int>(c.shown.size()) + 1) << c.text;
    for (int x = 1; x <= static_cast<int>(c.shown.size()); ++x)
      EXPECT_EQ(Fore(x, 1), 6) << c.text << " column " << x;
  }
}

TEST_F(ConWriteTest, ACodeAloneSetsTheColourAndWritesNothing) {
  ConWrite("`%");
  EXPECT_EQ(Screen().CursorColumn(), 1);
  EXPECT_EQ(Row(1), "");
  ConWriteLine("`%");
  EXPECT_EQ(Screen().CursorColumn(), 1);
  EXPECT_EQ(Screen().CursorRow(), 2);
  EXPECT_EQ(platform::console::TextAttr() & 0x0F, 15);
  ConWrite("");
  EXPECT_EQ(Screen().CursorRow(), 2);
  ConWriteLine("");
  EXPECT_EQ(Screen().CursorRow(), 3);
  EXPECT_EQ(Screen().CursorColumn(), 1);
}

TEST_F(ConWriteTest, PipeFieldPaintsWhiteColonAndBlueBlanks) {
  platform::console::GotoXY(1, 5);
  // The 40 blanks are painted with background 1 over columns 2 to 41; the closing |16 keeps that
  // blue from spreading to later output.
  ConWritePipe("|15:|17                                        |16");
  EXPECT_EQ(Cells(5, 1, 41), ":" + std::string(40, ' '));
  EXPECT_EQ(Fore(1, 5), 15);
  EXPECT_EQ(Back(1, 5), 0);
  for (int x = 2; x <= 41; ++x) {
    EXPECT_EQ(Back(x, 5), 1) << x;
    EXPECT_EQ(Fore(x, 5), 15) << x;
  }
  EXPECT_EQ(Back(42, 5), 0);
  EXPECT_EQ(Screen().CursorColumn(), 42);
  EXPECT_EQ(Screen().CursorRow(), 5);
  EXPECT_EQ((platform::console::TextAttr() >> 4) & 0x07, 0);  // |16 set black for what follows
}

TEST_F(ConWriteTest, EveryPipeCodeOfTheTable) {
  for (int code = 0; code <= 23; ++code) {
    SetUp();
    platform::console::TextColor(7);
    platform::console::TextBackground(0);
    // A bar code needs both digits, so 7 is written as "07".
    const std::string digits =
        std::string(1, static_cast<char>('0' + code / 10)) + static_cast<char>('0' + code % 10);
    ConWritePipe("|" + digits + "x");
    EXPECT_EQ(Row(1), "x") << code;
    // Codes 0 to 15 set the foreground and leave the background; 16 to 23 set the background to
    // the code less 16, so 20 gives 4, and leave the foreground.
    if (code < 16) {
      EXPECT_EQ(Fore(1, 1), code) << code;
      EXPECT_EQ(Back(1, 1), 0) << code;
    } else {
      EXPECT_EQ(Fore(1, 1), 7) << code;
      EXPECT_EQ(Back(1, 1), code - 16) << code;
    }
  }
}

TEST_F(ConWriteTest, BarSequencesThatFormNoCode) {
  const std::vector<std::string> texts = {"|24", "|29", "|99", "|1a", "x|0",
                                          "x|",  "|",   "|-5", "`2",  "||15"};
  // The shown texts match the input except for the last, where "|15" is taken as a code and one
  // bar remains.
  const std::vector<std::string> shown = {"|24", "|29", "|99", "|1a", "x|0",
                                          "x|",  "|",   "|-5", "`2",  "|"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SetUp();
    platform::console::TextColor(3);
    ConWritePipe(texts[i]);
    EXPECT_EQ(Row(1), shown[i]) << texts[i];
    for (int x = 1; x <= static_cast<int>(shown[i].size()); ++x)
      EXPECT_EQ(Fore(x, 1), 3) << texts[i];
  }
  // "||15": the first bar is text, the second leads a white code.
  EXPECT_EQ(platform::console::TextAttr() & 0x0F, 15);
}

TEST_F(ConWriteTest, PipeColourWordWithoutLineEnd) {
  ConWritePipe("|04word");
  EXPECT_EQ(Row(1), "word");
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(Fore(x, 1), 4);
  EXPECT_EQ(Screen().CursorRow(), 1);
  EXPECT_EQ(Screen().CursorColumn(), 5);
}

// Bar codes set 14 on 4 for the "a"; `9 then changes only the foreground, and that still holds for
// the "c" on the next line.
TEST_F(ConWriteTest, ColoursPersistAcrossCallsAndWriters) {
  ConWritePipe("|14|20");
  ConWrite("a");
  ConWrite("`9");
  ConWriteLine("b");
  ConWrite("c");
  EXPECT_EQ(Fore(1, 1), 14);
  EXPECT_EQ(Back(1, 1), 4);
  EXPECT_EQ(Fore(2, 1), 9);
  EXPECT_EQ(Back(2, 1), 4);  // back-tick codes leave the background alone
  EXPECT_EQ(Fore(1, 2), 9);
  EXPECT_EQ(Row(2), "c");
}

TEST_F(ConWriteTest, WritesWrapAtColumnEighty) {
  // The 79 dashes leave one cell in the row. `4 takes no room, so '+' lands in column 80 and '*'
  // wraps to the next row.
  ConWrite(std::string(79, '-') + "`4+*");
  EXPECT_EQ(Cells(1, 80, 80), "+");
  EXPECT_EQ(Fore(80, 1), 4);
  EXPECT_EQ(Row(2), "*");
  EXPECT_EQ(Screen().CursorColumn(), 2);
}

TEST(CenterText, PadsToEightyColumns) {
  const std::string title = "Installing Quorvan's Bar";  // 24 characters
  ASSERT_EQ(title.size(), 24u);
  // The left margin is half the free columns, rounded down, plus one: (80 - 24) / 2 + 1 = 29 here,
  // and (80 - 41) / 2 + 1 = 20 for the rule below. Blanks on the right fill up to 80.
  EXPECT_EQ(CenterText(title), std::string(29, ' ') + title + std::string(27, ' '));
  const std::string rule = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
  ASSERT_EQ(rule.size(), 41u);
  EXPECT_EQ(CenterText(rule), std::string(20, ' ') + rule + std::string(19, ' '));
  EXPECT_EQ(CenterText(""), std::string(80, ' '));
  EXPECT_EQ(CenterText("ab"), std::string(40, ' ') + "ab" + std::string(38, ' '));
}

TEST(CenterText, LongTextsAreCut) {
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += static_cast<char>('A' + i % 26);
  // With 80 characters the margin is still 0 + 1, so the last character is lost, while 79 just
  // fit. The 83 characters below get no margin and are cut to the first 80.
  EXPECT_EQ(CenterText(eighty), " " + eighty.substr(0, 79));
  EXPECT_EQ(CenterText(eighty.substr(0, 79)), " " + eighty.substr(0, 79));
  EXPECT_EQ(CenterText(eighty + "xyz"), eighty);
}

}  // namespace
}  // namespace qb
