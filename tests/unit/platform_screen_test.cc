// The screen model against the console unit's rules: window-relative
// cursor, wrap and scroll inside the window, clears in the current
// attribute, control characters, cell writes that keep colours.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/screen_model.h"

namespace {

using platform::ScreenModel;

std::string Row(const ScreenModel& s, int y, int x1 = 1, int x2 = platform::kScreenColumns) {
  std::string out;
  for (int x = x1; x <= x2; ++x) out += static_cast<char>(s.At(x, y).ch);
  return out;
}

TEST(ScreenModel, WritesWrapAtTheRightEdgeAndScrollTheScreen) {
  ScreenModel s;
  s.GotoXY(79, 25);
  s.Write("abc");
  EXPECT_EQ(Row(s, 24, 79, 80), "ab");  // the screen scrolled once
  EXPECT_EQ(Row(s, 25, 1, 2), "c ");
  EXPECT_EQ(s.WhereX(), 2);
  EXPECT_EQ(s.WhereY(), 25);
}

TEST(ScreenModel, ScrollStaysInsideTheWindow) {
  ScreenModel s;
  for (int y = 1; y <= 25; ++y) s.PutChars(1, y, std::string(80, static_cast<char>('A' + y - 1)));
  s.SetWindow(11, 3, 20, 5);
  s.SetBackground(1);
  EXPECT_EQ(s.WhereX(), 1);  // a new window puts the cursor home
  EXPECT_EQ(s.WhereY(), 1);
  s.GotoXY(1, 3);
  s.Write("0123456789xy");  // fills the bottom row, wraps, scrolls
  EXPECT_EQ(Row(s, 3), std::string(10, 'C') + std::string(10, 'D') + std::string(60, 'C'));
  EXPECT_EQ(Row(s, 4, 11, 20), "0123456789");
  EXPECT_EQ(Row(s, 5, 11, 20), "xy        ");
  EXPECT_EQ(s.At(13, 5).attr, 0x17);  // the scrolled-in row is blank in the current colours
  EXPECT_EQ(Row(s, 6, 1, 1), "F");
  EXPECT_EQ(Row(s, 2, 11, 11), "B");
  EXPECT_EQ(s.WhereX(), 3);
  EXPECT_EQ(s.WhereY(), 3);
  EXPECT_EQ(s.CursorColumn(), 13);
  EXPECT_EQ(s.CursorRow(), 5);
}

TEST(ScreenModel, CursorIsWindowRelativeAndIgnoresPositionsOutside) {
  ScreenModel s;
  s.SetWindow(5, 5, 10, 8);
  s.GotoXY(2, 3);
  EXPECT_EQ(s.CursorColumn(), 6);
  EXPECT_EQ(s.CursorRow(), 7);
  s.GotoXY(7, 1);  // outside: ignored
  s.GotoXY(0, 1);
  s.GotoXY(1, 5);
  EXPECT_EQ(s.WhereX(), 2);
  EXPECT_EQ(s.WhereY(), 3);
  s.SetWindow(10, 1, 5, 2);  // invalid corners: ignored
  s.SetWindow(1, 1, 81, 25);
  EXPECT_EQ(s.WindowLeft(), 5);
  EXPECT_EQ(s.WindowRight(), 10);
}

TEST(ScreenModel, ClearsUseTheCurrentAttributeAndStopAtTheWindow) {
  ScreenModel s;
  s.PutChars(1, 2, std::string(80, 'x'));
  s.SetWindow(1, 1, 40, 25);
  s.SetForeground(14);
  s.SetBackground(4);
  s.GotoXY(31, 2);
  s.ClearToEol();
  EXPECT_EQ(Row(s, 2), std::string(30, 'x') + std::string(10, ' ') + std::string(40, 'x'));
  EXPECT_EQ(s.At(31, 2).attr, 0x4E);
  EXPECT_EQ(s.At(40, 2).attr, 0x4E);
  EXPECT_EQ(s.At(41, 2).attr, 0x07);
  EXPECT_EQ(s.WhereX(), 31);  // the cursor stays

  s.ClearWindow();
  EXPECT_EQ(Row(s, 2), std::string(40, ' ') + std::string(40, 'x'));
  EXPECT_EQ(s.At(1, 25).attr, 0x4E);
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
}

TEST(ScreenModel, ControlCharacters) {
  ScreenModel s;
  s.SetWindow(3, 1, 80, 25);
  s.Write("ab\b\bX\b\b\bY");  // backspace erases nothing and stops at the window's edge
  EXPECT_EQ(Row(s, 1, 3, 5), "Yb ");
  s.Write("\a\a");
  EXPECT_EQ(s.bells(), 2);
  EXPECT_EQ(s.WhereX(), 2);  // bells do not move the cursor
  s.Write("cd\rZ");
  EXPECT_EQ(Row(s, 1, 3, 6), "Zcd ");
  s.Write("\n");  // line feed keeps the column
  EXPECT_EQ(s.WhereX(), 2);
  EXPECT_EQ(s.WhereY(), 2);
  s.Write(std::string("\x1b[1m\x00", 6));  // escape sequences and NUL are glyphs
  EXPECT_EQ(s.At(4, 2).ch, 0x1B);
  EXPECT_EQ(Row(s, 2, 5, 7), "[1m");
  EXPECT_EQ(s.At(9, 2).ch, 0);
  EXPECT_EQ(s.WhereX(), 8);
}

TEST(ScreenModel, PutCharsChangesCharactersOnly) {
  ScreenModel s;
  s.SetForeground(12);
  s.SetBackground(2);
  s.GotoXY(1, 3);
  s.Write("colour");
  s.SetForeground(7);
  s.SetBackground(0);
  s.GotoXY(5, 5);
  s.PutChars(2, 3, "ABCDEFG");
  EXPECT_EQ(Row(s, 3, 1, 9), "cABCDEFG ");
  EXPECT_EQ(s.At(2, 3).attr, 0x2C);
  EXPECT_EQ(s.At(6, 3).attr, 0x2C);
  EXPECT_EQ(s.At(8, 3).attr, 0x07);  // past the painted cells: as they were
  EXPECT_EQ(s.WhereX(), 5);
  EXPECT_EQ(s.WhereY(), 5);
  s.PutChars(78, 1, "12345");  // cut at the row's end, nothing on the next row
  EXPECT_EQ(Row(s, 1, 78, 80), "123");
  EXPECT_EQ(s.At(1, 2).ch, ' ');
}

TEST(ScreenModel, ForegroundAbove15SetsBlink) {
  struct Case {
    int colour;
    std::uint8_t attr;
  };
  ScreenModel s;
  s.SetBackground(3);
  for (const Case& c :
       {Case{4, 0x34}, Case{20, 0xB4}, Case{31, 0xBF}, Case{16, 0xB0}, Case{15, 0x3F}}) {
    s.SetForeground(c.colour);
    EXPECT_EQ(s.Attribute(), c.attr) << c.colour;
  }
  s.SetForeground(28);
  s.SetBackground(6);  // the background keeps the blink bit
  EXPECT_EQ(s.Attribute(), 0xEC);
}

}  // namespace
