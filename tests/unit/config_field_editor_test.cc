#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "config/con_write.h"
#include "config/field_editor.h"
#include "tests/unit/config_screen_fixture.h"

namespace qb {
namespace {

// Extended keys as the keyboard gives them: 0, then the scan code.
const std::string kLeft("\0K", 2), kRight("\0M", 2), kHome("\0G", 2), kEnd("\0O", 2),
    kIns("\0R", 2), kDel("\0S", 2), kUp("\0H", 2), kPgDn("\0Q", 2), kF1("\0;", 2), kF10("\0D", 2);
constexpr char kBackspace = 8;
constexpr char kCtrlY = 25;

// The configuration editor's field: row 5, a white colon in column 1 and 40
// blue cells from column 2 on.
constexpr int kRow = 5;
constexpr int kColumn = 2;
constexpr int kWidth = 40;

class EditLineTest : public testing::ConsoleScreenTest {
 protected:
  void SetUp() override {
    ConsoleScreenTest::SetUp();
    platform::console::GotoXY(1, kRow);
    ConWritePipe("|15:|17                                        |16");
    platform::console::GotoXY(kColumn, kRow);
  }

  // Runs an edit on the painted field with the configuration editor's
  // arguments unless a test says otherwise; the keys must end the edit.
  std::string Edit(const std::string& keys, std::string_view initial = "C:\\LORD\\",
                   bool insert = false, int offset = 0, std::string_view mask = "",
                   std::string_view fill = " ", int width = kWidth,
                   const CharSet& allowed = CharRange(32, 255)) {
    std::size_t next = 0;
    last_key_ = -1;
    return EditLine(kColumn, kRow, initial, fill, mask, width, offset, allowed, insert, last_key_,
                    [&]() -> char {
                      if (next < keys.size()) return keys[next++];
                      ADD_FAILURE() << "the edit asked for more keys than scripted";
                      return 27;
                    });
  }
  // The field's 40 cells.
  static std::string Field() { return Cells(kRow, kColumn, kColumn + kWidth - 1); }
  static std::string Padded(const std::string& text) {
    return text + std::string(kWidth - text.size(), ' ');
  }
  static int CursorOffset() { return Screen().CursorColumn() - kColumn; }
  // The painted colours survive every edit.
  void ExpectFieldColoursKept() const {
    EXPECT_EQ(Fore(1, kRow), 15);
    EXPECT_EQ(Back(1, kRow), 0);
    for (int x = kColumn; x < kColumn + kWidth; ++x) {
      EXPECT_EQ(Back(x, kRow), 1) << "column " << x;
      EXPECT_EQ(Fore(x, kRow), 15) << "column " << x;
    }
    EXPECT_EQ(Back(kColumn + kWidth, kRow), 0);
  }

  int last_key_ = -1;
};

TEST_F(EditLineTest, EnterAtOnceGivesTheInitialText) {
  EXPECT_EQ(Edit("\r"), "C:\\LORD\\");
  EXPECT_EQ(last_key_, 13);
  EXPECT_EQ(Field(), Padded("C:\\LORD\\"));
  EXPECT_EQ(Cells(kRow, 1, 1), ":");
  EXPECT_EQ(CursorOffset(), 0);
  EXPECT_EQ(Screen().CursorRow(), kRow);
  ExpectFieldColoursKept();
}

TEST_F(EditLineTest, KeysThatEndTheEditKeepTheText) {
  struct Case {
    std::string key;
    int last;
  };
  const std::vector<Case> cases = {{"\x1b", 27}, {"\t", 9}, {kUp, 72},
                                   {kPgDn, 81},  {kF1, 59}, {kF10, 68}};
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(Edit("ab" + c.key), "ab\\LORD\\");
    EXPECT_EQ(last_key_, c.last);
    EXPECT_EQ(Field(), Padded("ab\\LORD\\"));
  }
}

TEST_F(EditLineTest, TypingOverwritesThenAppends) {
  EXPECT_EQ(Edit("d:\\games\\lord\r"), "d:\\games\\lord");
  EXPECT_EQ(Field(), Padded("d:\\games\\lord"));
  EXPECT_EQ(CursorOffset(), 13);
  ExpectFieldColoursKept();
}

TEST_F(EditLineTest, InsertModeShiftsTheRest) {
  EXPECT_EQ(Edit(kRight + kRight + "XY\r", "C:\\LORD\\", true), "C:XY\\LORD\\");
  EXPECT_EQ(Field(), Padded("C:XY\\LORD\\"));
  EXPECT_EQ(CursorOffset(), 4);
  // Ins toggles: overwrite first, insert after the toggle.
  SetUp();
  EXPECT_EQ(Edit("1" + kIns + "2\r", "abc"), "12bc");
  EXPECT_EQ(Field(), Padded("12bc"));
}

TEST_F(EditLineTest, CursorKeys) {
  EXPECT_EQ(Edit(kEnd + "!" + kHome + "#" + kLeft + "$" + kRight + kRight + "%\r", "abc"), "$bc%");
  EXPECT_EQ(Field(), Padded("$bc%"));
  // Right at the end of the text stays there.
  SetUp();
  EXPECT_EQ(Edit(kEnd + kRight + kRight + "z\r", "abc"), "abcz");
  EXPECT_EQ(CursorOffset(), 4);
}

TEST_F(EditLineTest, BackspaceAndDel) {
  // Backspace at offset 0 does nothing.
  EXPECT_EQ(Edit(std::string(1, kBackspace) + "\r", "abc"), "abc");
  EXPECT_EQ(CursorOffset(), 0);
  SetUp();
  EXPECT_EQ(Edit(kEnd + kBackspace + "\r", "abcd"), "abc");
  EXPECT_EQ(Field(), Padded("abc"));
  EXPECT_EQ(CursorOffset(), 3);
  SetUp();
  EXPECT_EQ(Edit(kRight + kRight + kBackspace + "\r", "abcd"), "acd");
  EXPECT_EQ(Field(), Padded("acd"));
  EXPECT_EQ(CursorOffset(), 1);
  SetUp();
  EXPECT_EQ(Edit(kRight + kDel + kDel + "\r", "abcd"), "ad");
  EXPECT_EQ(Field(), Padded("ad"));
  EXPECT_EQ(CursorOffset(), 1);
  // Del after the text does nothing.
  SetUp();
  EXPECT_EQ(Edit(kEnd + kDel + "\r", "ab"), "ab");
  ExpectFieldColoursKept();
}

TEST_F(EditLineTest, FullFieldInOverwriteMode) {
  const std::string full(kWidth, 'a');
  // -1 puts the cursor after the text, which on a full field is its last cell.
  EXPECT_EQ(Edit("Z\r", full, false, -1), std::string(39, 'a') + "Z");
  EXPECT_EQ(Field(), std::string(39, 'a') + "Z");
  EXPECT_EQ(CursorOffset(), 39);
  SetUp();
  EXPECT_EQ(Edit(kHome + "XY\r", full), "XY" + std::string(38, 'a'));
  EXPECT_EQ(CursorOffset(), 2);
  ExpectFieldColoursKept();
}

TEST_F(EditLineTest, FullFieldInInsertModeIgnoresTyping) {
  const std::string full(kWidth, 'a');
  EXPECT_EQ(Edit("Z" + kHome + "Y" + kRight + "X\r", full, true, -1), full);
  EXPECT_EQ(Field(), full);
  EXPECT_EQ(CursorOffset(), 1);
}

TEST_F(EditLineTest, BackspaceOnTheLastCellOfAFullField) {
  std::string full;
  for (int i = 0; i < kWidth; ++i) full += static_cast<char>('A' + i % 26);
  EXPECT_EQ(Edit(kEnd + kBackspace + "\r", full), full.substr(0, 39));
  EXPECT_EQ(Field(), full.substr(0, 39) + " ");
  EXPECT_EQ(CursorOffset(), 39);
  // The field is no longer full: the next Backspace deletes left of the cursor.
  SetUp();
  EXPECT_EQ(Edit(kEnd + kBackspace + kBackspace + "\r", full), full.substr(0, 38));
  EXPECT_EQ(CursorOffset(), 38);
}

TEST_F(EditLineTest, EndOnAFullFieldStopsOnTheLastCell) {
  EXPECT_EQ(Edit(kEnd + "\r", std::string(kWidth, 'q')), std::string(kWidth, 'q'));
  EXPECT_EQ(CursorOffset(), 39);
  EXPECT_EQ(Screen().CursorColumn(), kColumn + kWidth - 1);
}

TEST_F(EditLineTest, CtrlYClearsTheField) {
  EXPECT_EQ(Edit(std::string(1, kCtrlY) + "x\r"), "x");
  EXPECT_EQ(Field(), Padded("x"));
  EXPECT_EQ(CursorOffset(), 1);
  // On an empty field it puts one fill character at the first cell.
  SetUp();
  platform::console::PutChars(kColumn, kRow, "??");
  EXPECT_EQ(Edit(std::string(1, kCtrlY) + "\r", "", false, 0, "", ".", 1), "");
  EXPECT_EQ(Cells(kRow, kColumn, kColumn + 1), ".?");
  ExpectFieldColoursKept();
}

TEST_F(EditLineTest, StartOfAnEdit) {
  // A longer initial text is cut to the field; the fill marks the empty cells.
  EXPECT_EQ(Edit("\r", "abcdefgh", false, -1, "", "_", 5), "abcde");
  EXPECT_EQ(Cells(kRow, kColumn, kColumn + 6), "abcde  ");
  EXPECT_EQ(CursorOffset(), 4);
  SetUp();
  EXPECT_EQ(Edit("\r", "abc", false, -1, "", "_", 6), "abc");
  EXPECT_EQ(Cells(kRow, kColumn, kColumn + 6), "abc___ ");
  EXPECT_EQ(CursorOffset(), 3);
  // An offset past the text is the end of the text; an empty fill is a blank.
  SetUp();
  EXPECT_EQ(Edit("x\r", "abc", false, 9, "", "", 6), "abcx");
  EXPECT_EQ(Cells(kRow, kColumn, kColumn + 5), "abcx  ");
}

TEST_F(EditLineTest, MaskHidesEveryCharacter) {
  // Appends, overwrites, an insert and a Backspace, all behind the mask.
  EXPECT_EQ(Edit("se" + kHome + "XY" + kIns + "Z" + kEnd + kBackspace + "\r", "cret", false, -1,
                 "*", "."),
            "XYZets");
  EXPECT_EQ(Field(), std::string(6, '*') + std::string(34, '.'));
  EXPECT_EQ(CursorOffset(), 6);
  // Del at the first cell, and Backspace down to nothing.
  SetUp();
  EXPECT_EQ(Edit(kHome + kDel + "\r", "ab", false, 0, "#", "."), "b");
  EXPECT_EQ(Cells(kRow, kColumn, kColumn + 2), "#..");
  SetUp();
  EXPECT_EQ(Edit(kEnd + kBackspace + kBackspace + "\r", "ab", false, 0, "#", "."), "");
  EXPECT_EQ(Cells(kRow, kColumn, kColumn + 2), "...");
  ExpectFieldColoursKept();
}

TEST_F(EditLineTest, ControlCharactersInTheAllowedSetAreText) {
  CharSet allowed = CharRange(32, 255);
  allowed.set(8);
  allowed.set(13);
  const std::string keys = std::string("a\x08\r\x01", 4) + "\t";
  EXPECT_EQ(Edit(keys, "", false, 0, "", " ", kWidth, allowed), "a\x08\r");
  EXPECT_EQ(last_key_, 9);
  // Characters outside the set, and unknown extended keys, are ignored.
  SetUp();
  EXPECT_EQ(Edit(std::string("\x01\x02", 2) + std::string("\0T", 2) + "b\r", "", false, 0, "", " ",
                 kWidth, CharRange('a', 'z')),
            "b");
}

}  // namespace
}  // namespace qb
