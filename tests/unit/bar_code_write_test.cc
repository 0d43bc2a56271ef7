// The back-tick scan through the door runtime in local mode, read back from
// the local console's screen model (characters and colours).
#include <gtest/gtest.h>

#include "bar/code_write.h"
#include "door/session/door_session.h"
#include "door/terminal/door_output.h"
#include "platform/console/console.h"

namespace {

namespace console = platform::console;

class CodeWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qb::door.caller.localMode = true;
    qb::OpenDoorText();
    qb::DoorSetColor(7, 0);
    console::Window(1, 1, 80, 25);
    console::ClrScr();
  }
  static std::string Row(int y) {
    std::string row;
    for (int x = 1; x <= platform::kScreenColumns; ++x)
      row += static_cast<char>(console::Screen().At(x, y).ch);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  static int Fore(int x, int y) { return console::Screen().At(x, y).attr & 0x0F; }
};

TEST_F(CodeWriteTest, MorePromptIsGreenAndLeavesTheCursorBehindIt) {
  qb::CodeWrite("`2<MORE>");
  EXPECT_EQ(Row(1), "<MORE>");
  for (int x = 1; x <= 6; ++x) EXPECT_EQ(Fore(x, 1), 2) << x;
  EXPECT_EQ(console::WhereX(), 7);
  EXPECT_EQ(console::WhereY(), 1);
}

TEST_F(CodeWriteTest, ChatLineColours) {
  qb::CodeWriteLine("`0[`2Bob`0] `%hi");
  EXPECT_EQ(Row(1), "[Bob] hi");
  const int expected[] = {10, 2, 2, 2, 10, 10, 15, 15};
  for (int x = 1; x <= 8; ++x) EXPECT_EQ(Fore(x, 1), expected[x - 1]) << x;
  EXPECT_EQ(console::WhereY(), 2);
  EXPECT_EQ(console::WhereX(), 1);
}

TEST_F(CodeWriteTest, NonCodesAreWrittenAsTheyStand) {
  struct Case {
    const char* text;
    const char* shown;
  };
  constexpr Case kCases[] = {
      {"no codes at all", "no codes at all"},
      {"a` b", "a` b"},    // a blank is no code
      {"`xyz", "`xyz"},    // nor a letter
      {"two``", "two``"},  // nor a back-tick
      {"ends in`", "ends in`"},
      {"|05pipe", "|05pipe"},  // pipe codes mean nothing here
  };
  int y = 1;
  for (const Case& c : kCases) {
    qb::CodeWriteLine(c.text);
    EXPECT_EQ(Row(y), c.shown) << c.text;
    for (int x = 1; x <= static_cast<int>(Row(y).size()); ++x) EXPECT_EQ(Fore(x, y), 7) << c.text;
    ++y;
  }
  EXPECT_EQ(console::WhereY(), y);
}

TEST_F(CodeWriteTest, ColourStaysInForceAfterTheLine) {
  qb::CodeWriteLine("`0[`2Bob`0] `%hello");
  qb::CodeWriteLine("plain");
  EXPECT_EQ(Fore(1, 2), 15);
  EXPECT_EQ(qb::door.terminal.curFore, 15);
}

TEST_F(CodeWriteTest, EmptyLineAndNewLineOnlyEndTheLine) {
  qb::CodeWrite("ab");
  qb::DoorNewLine();
  EXPECT_EQ(console::WhereY(), 2);
  EXPECT_EQ(console::WhereX(), 1);
  qb::CodeWriteLine("");
  EXPECT_EQ(console::WhereY(), 3);
  EXPECT_EQ(Row(1), "ab");
  EXPECT_EQ(Row(2), "");
}

TEST(StripCodes, RemovesEachBackTickWithTheCharacterAfterIt) {
  struct Case {
    const char* text;
    const char* stripped;
  };
  constexpr Case kCases[] = {
      {"`%Bob`0", "Bob"}, {"plain", "plain"}, {"a`", "a"}, {"`", ""},        {"``x", "x"},
      {"` x", "x"},       {"`2a`zb", "ab"},   {"", ""},    {"|05x", "|05x"},
  };
  for (const Case& c : kCases) EXPECT_EQ(qb::StripCodes(c.text).str(), c.stripped) << c.text;
}

}  // namespace

namespace {

// Control characters in a text shown through the coded writers: a tab shows
// as a blank, every other control character (escape above all) as a full
// stop, on both paths (with and without colour codes); printable characters
// of code page 437 stay.
TEST_F(CodeWriteTest, ControlCharactersShowAsFullStops) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"a\x1b]0;title\x07z", "a.]0;title.z"}, {"`%a\x1b[6n\x05z", "a.[6n.z"},
      {std::string("n\0l\x7f", 4), "n.l."},   {"tab\there", "tab here"},
      {"\x80\x9b\xff", "\x80\x9b\xff"},
  };
  int row = 1;
  for (const Case& c : cases) {
    if (c.text.find('`') == std::string::npos) {
      EXPECT_EQ(qb::ShownText(c.text), c.shown);
    }
    qb::CodeWriteLine(c.text);
    EXPECT_EQ(Row(row), c.shown) << row;
    ++row;
  }
}

}  // namespace
