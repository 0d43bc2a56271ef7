// The terminal renderer: exact bytes for small screens, and a small
// terminal interpreter that replays the renderer's output over many frames
// of random changes, so that cursor and colour tracking across frames is
// checked against the model itself.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/console/screen_model.h"
#include "platform/console/terminal_renderer.h"
#include "platform/text/cp437.h"

namespace {

using platform::Cell;
using platform::ScreenModel;
using platform::TerminalRenderer;

// Just enough of a terminal for what the renderer sends: CUP, ED 2, SGR,
// DECTCEM, DECAWM, DECSCUSR, BEL and one byte per glyph (ASCII mode).
struct MiniTerminal {
  std::array<Cell, 80 * 25> cells{};
  // Position is 1-based like the terminal's own addressing, and attr is a PC attribute byte:
  // foreground in the low four bits, background in bits 4 to 6, blink in bit 7.
  int x = 1, y = 1;
  std::uint8_t attr = 0x07;
  // Nothing clears scrolled again, so one scroll fails every later ExpectSame on this terminal.
  bool autowrap = true, cursor_shown = true, scrolled = false;
  int bells = 0, cursor_style = 0;

  // Indexed by the SGR colour digit, giving the PC colour number; red and blue swap bits, as do
  // yellow and cyan. SGR 31 (red) gives 4, SGR 34 (blue) gives 1.
  static constexpr std::array<int, 8> kFromSgr = {0, 4, 2, 6, 1, 5, 3, 7};

  // Row-major and unchecked: (1,1) is index 0 and (80,25) is 24 * 80 + 79 = 1999, the last cell.
  Cell& At(int cx, int cy) { return cells[static_cast<std::size_t>((cy - 1) * 80 + cx - 1)]; }

  // Replays bytes on top of the state left by earlier calls, so frames must be fed in order and
  // complete. A sequence cut off at the end of the string fails. The ASSERTs return from this
  // function only; a caller that must stop has to check HasFatalFailure.
  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      if (b == 7) {
        ++bells;
      } else if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) params += bytes[j++];
        ASSERT_LT(j, bytes.size());
        Control(params, bytes[j]);
        // Resume at the final byte; the loop's ++i then steps past it.
        i = j;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int{b} << " sent to the terminal";
        At(x, y) = Cell{b, attr};
        if (x < 80) {
          // With autowrap off, column 80 is overwritten in place and the cursor stays there. With
          // it on, the wrap is immediate, and at row 25 it only records the scroll without moving
          // any cells.
          ++x;
        } else if (autowrap) {
          x = 1;
          if (y == 25)
            scrolled = true;
          else
            ++y;
        }
      }
    }
  }

  // Splits the numbers out of params, ignoring other characters, so the private modes are told
  // apart by comparing the whole string. "3;10" becomes {3, 10}, and "4 " before q becomes {4}.
  void Control(const std::string& params, char final) {
    std::vector<int> n;
    int v = 0;
    bool any = false;
    for (const char c : params) {
      if (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        n.push_back(v);
        v = 0;
        any = false;
      }
    }
    // Keeps the list empty for a bare sequence, so that ESC[H goes to 1,1, but still counts an
    // empty last parameter after a semicolon as 0.
    if (any || !n.empty()) n.push_back(v);
    if (final == 'H') {
      y = n.empty() ? 1 : n[0];
      x = n.size() < 2 ? 1 : n[1];
    } else if (final == 'J') {
      ASSERT_EQ(params, "2");
      // The erase fills with the current colours and leaves the cursor alone, so the renderer must
      // reset colours before it clears.
      for (Cell& c : cells) c = Cell{' ', attr};
    } else if (final == 'm') {
      // Codes apply left to right. 0;93;44 goes from 0x07 to 0x0E (8 + 6) to 0x1E, yellow on blue;
      // a 0 placed later would wipe what came before it.
      for (const int p : n) {
        if (p == 0)
          attr = 0x07;
        else if (p == 5)
          attr = static_cast<std::uint8_t>(attr | 0x80);
        else if (p >= 30 && p <= 37)
          attr =
              static_cast<std::uint8_t>((attr & 0xF0) | kFromSgr[static_cast<std::size_t>(p - 30)]);
        else if (p >= 90 && p <= 97)
          attr = static_cast<std::uint8_t>((attr & 0xF0) |
                                           (8 + kFromSgr[static_cast<std::size_t>(p - 90)]));
        else if (p >= 40 && p <= 47)
          attr = static_cast<std::uint8_t>((attr & 0x8F) |
                                           (kFromSgr[static_cast<std::size_t>(p - 40)] << 4));
        else
          ADD_FAILURE() << "SGR " << p;
      }
    } else if (params == "?25" && (final == 'h' || final == 'l')) {
      cursor_shown = final == 'h';
    } else if (params == "?7" && (final == 'h' || final == 'l')) {
      autowrap = final == 'h';
    } else if (final == 'q') {
      cursor_style = n.empty() ? 0 : n[0];
    } else {
      ADD_FAILURE() << "unexpected sequence " << params << final;
    }
  }
};

// Compares the replayed terminal with the model after a whole frame. Glyphs follow the ASCII mode
// rule: 32 to 126 as they are, 0 as a blank, the rest as a question mark. Position and shape count
// only while the cursor is visible, since a hidden one may rest anywhere.
void ExpectSame(const MiniTerminal& t, const ScreenModel& s, bool cursor_visible) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      const Cell& want = s.At(x, y);
      const Cell& got = t.cells[static_cast<std::size_t>((y - 1) * 80 + x - 1)];
      const std::uint8_t shown =
          (want.ch >= 32 && want.ch < 127) ? want.ch : (want.ch == 0 ? ' ' : '?');
      ASSERT_EQ(got.ch, shown) << x << "," << y;
      ASSERT_EQ(got.attr, want.attr) << x << "," << y;
    }
  EXPECT_EQ(t.cursor_shown, cursor_visible);
  if (cursor_visible) {
    EXPECT_EQ(t.x, s.CursorColumn());
    EXPECT_EQ(t.y, s.CursorRow());
    EXPECT_EQ(t.cursor_style, 4);
  }
  // Wrapping is switched off while drawing and must be back on when each frame ends.
  EXPECT_TRUE(t.autowrap);
  EXPECT_FALSE(t.scrolled);
}

TEST(TerminalRenderer, FirstDrawClearsAndDrawsTheWholeScreen) {
  ScreenModel s;
  TerminalRenderer r(false);
  const std::string out = r.Render(s, true);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[H\x1b[2J\x1b[?7l")) << out.substr(0, 20);
  EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos);  // the normal screen
  MiniTerminal t;
  t.Feed(out);
  ExpectSame(t, s, true);
  EXPECT_EQ(r.Render(s, true), "");  // nothing changed: nothing sent
}

TEST(TerminalRenderer, OnlyChangedCellsAreSent) {
  ScreenModel s;
  TerminalRenderer r(false);
  r.Render(s, true);
  s.SetForeground(14);
  s.SetBackground(1);
  s.Write("A");
  // No cursor move is expected: the first draw left the cursor at 1,1, and printing the A leaves
  // it at 2,1, where the model has it.
  EXPECT_EQ(r.Render(s, true), "\x1b[?25l\x1b[?7l\x1b[0;93;44mA\x1b[?7h\x1b[?25h");

  s.GotoXY(10, 3);
  s.SetForeground(20);  // blinking red
  s.SetBackground(0);
  s.Write("hi");
  EXPECT_EQ(r.Render(s, true), "\x1b[?25l\x1b[?7l\x1b[3;10H\x1b[0;5;31;40mhi\x1b[?7h\x1b[?25h");

  s.GotoXY(1, 1);
  EXPECT_EQ(r.Render(s, true), "\x1b[1;1H");  // a cursor move alone
  EXPECT_EQ(r.Render(s, false), "\x1b[?25l");
  s.PutChars(11, 3, "o");  // same colours as the cell: no SGR
  EXPECT_EQ(r.Render(s, false), "\x1b[?7l\x1b[3;11Ho\x1b[?7h");
  // Showing the cursor after a hidden frame sends its shape again; the brief hiding around a draw,
  // as in the frames above, does not.
  EXPECT_EQ(r.Render(s, true), "\x1b[1;1H\x1b[?25h\x1b[4 q");
}

TEST(TerminalRenderer, ShortGapsAreWrittenOverLongOnesJumped) {
  ScreenModel s;
  TerminalRenderer r(false);
  r.Render(s, false);
  s.PutChars(1, 5, "ab");
  s.PutChars(4, 5, "cd");   // one unchanged blank between: written over
  s.PutChars(20, 5, "e");   // far: a jump
  s.At(22, 5).attr = 0x1F;  // new colours, and then a gap in other colours: jumped
  s.PutChars(24, 5, "f");
  // Column 21 is an unchanged blank in the current colours, so it is written over to reach 22.
  // Column 23 would need a colour change just to cross it, so a jump is cheaper.
  EXPECT_EQ(r.Render(s, false),
            "\x1b[?7l\x1b[5;1Hab cd\x1b[5;20He \x1b[0;97;44m \x1b[5;24H\x1b[0;37;40mf\x1b[?7h");
}

TEST(TerminalRenderer, LastCellDoesNotScrollAndBellsRing) {
  ScreenModel s;
  TerminalRenderer r(false);
  r.Render(s, true);
  s.PutChars(80, 25, "Z");
  s.Write("\a\a");
  const std::string out = r.Render(s, true);
  // Bells go out once wrapping is restored and before the cursor returns to its place.
  EXPECT_EQ(out, "\x1b[?25l\x1b[?7l\x1b[25;80HZ\x1b[?7h\a\a\x1b[1;1H\x1b[?25h");
  MiniTerminal t;
  TerminalRenderer r2(false);
  // A new renderer has sent none of the model's bells, so its full draw carries both, and it also
  // draws the corner cell without scrolling.
  t.Feed(r2.Render(s, true));
  ExpectSame(t, s, true);
  EXPECT_EQ(t.bells, 2);
}

// The end hands the terminal back with the cursor at the start of a row
// below everything shown, so a shell's prompt never lands on the screen.
TEST(TerminalRenderer, ReleaseLeavesTheCursorBelowWhatIsShown) {
  struct Case {
    const char* name;
    std::function<void(ScreenModel&)> draw;
    std::string placement;
  };
  // When the cursor's row is already below the last row that shows something, its column 1 is
  // used. Otherwise the cursor goes to that last row and a line break follows, which on row 25
  // scrolls the screen up by one.
  const Case kCases[] = {
      {"blank screen", [](ScreenModel&) {}, "\x1b[1;1H"},
      {"cursor on the row after the text", [](ScreenModel& s) { s.Write("one\r\ntwo\r\n"); },
       "\x1b[3;1H"},
      {"cursor after text on its row", [](ScreenModel& s) { s.Write("Choice: "); },
       "\x1b[1;1H\r\n"},
      {"status row under the window",
       [](ScreenModel& s) {
         s.SetBackground(1);
         s.PutChars(1, 25, " ");
         s.At(1, 25).attr = 0x17;  // a blank on blue shows
         s.SetBackground(0);
         s.SetWindow(1, 1, 80, 24);
         s.Write("bye\r\n");
       },
       "\x1b[25;1H\r\n"},
      {"cursor far below the text",
       [](ScreenModel& s) {
         s.Write("x");
         s.GotoXY(7, 10);
       },
       "\x1b[10;1H"},
  };
  for (const Case& c : kCases) {
    ScreenModel s;
    c.draw(s);
    TerminalRenderer r(true);
    // Drawn with the cursor hidden, so the expected release has to show it again.
    r.Render(s, false);
    EXPECT_EQ(r.Release(s), "\x1b[0m\x1b[?7h" + c.placement + "\x1b[?25h\x1b[0 q") << c.name;
  }
}

TEST(TerminalRenderer, Cp437GlyphsUnderUtf8) {
  ScreenModel s;
  TerminalRenderer r(true);
  r.Render(s, false);
  // The literal is split because \xff followed by A would be read as one longer hex escape. The
  // length of 7 is explicit to keep the trailing NUL, which draws as a blank.
  s.PutChars(1, 1,
             std::string("\xc4\x01\x7f\xdb\xff"
                         "A\x00",
                         7));
  EXPECT_EQ(r.Render(s, false), "\x1b[?7l\x1b[1;1H\u2500\u263a\u2302\u2588\u00a0A \x1b[?7h");

  std::string ascii;
  for (const int ch : {0xc4, 0x01, 0x7f, int{'A'}, int{'~'}, 0x00})
    platform::AppendCp437Glyph(ascii, static_cast<std::uint8_t>(ch), false);
  EXPECT_EQ(ascii, "???A~ ");
}

TEST(Cp437, TableMatchesThePcCharacterSet) {
  struct Glyph {
    int ch;
    char32_t cp;
  };
  for (const Glyph& g :
       {Glyph{0x00, U' '}, Glyph{0x02, U'\u263B'}, Glyph{0x0A, U'\u25D9'}, Glyph{0x1F, U'\u25BC'},
        Glyph{0x41, U'A'}, Glyph{0x80, U'\u00C7'}, Glyph{0xB0, U'\u2591'}, Glyph{0xC9, U'\u2554'},
        Glyph{0xE1, U'\u00DF'}, Glyph{0xFE, U'\u25A0'}}) {
    EXPECT_EQ(platform::Cp437CodePoint(static_cast<std::uint8_t>(g.ch)), g.cp) << g.ch;
  }
  // Every character but the blanks draws as a distinct glyph.
  std::set<char32_t> seen;
  // The blanks 0, 32 and 255 are left out; insert reports false when two characters share a code
  // point.
  for (int ch = 1; ch < 255; ++ch) {
    if (ch == 32) continue;
    EXPECT_TRUE(seen.insert(platform::Cp437CodePoint(static_cast<std::uint8_t>(ch))).second) << ch;
  }
}

TEST(TerminalRenderer, ReplayedFramesShowTheModel) {
  // The fixed seed repeats the same run for one build. Another compiler or library may give other
  // frames, as argument evaluation order and the distribution's mapping are not fixed by the
  // language.
  std::mt19937 rng(437);
  ScreenModel s;
  TerminalRenderer r(false);
  MiniTerminal t;
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int frame = 0; frame < 300; ++frame) {
    const int changes = pick(0, 6);
    for (int i = 0; i < changes; ++i) {
      switch (pick(0, 5)) {
        case 0:
          s.GotoXY(pick(1, 80), pick(1, 25));
          break;
        case 1:
          s.SetForeground(pick(0, 31));
          s.SetBackground(pick(0, 7));
          break;
        case 2: {
          std::string text;
          // All byte values are included, so control characters and bells reach Write too.
          for (int n = pick(1, 120); n > 0; --n) text += static_cast<char>(pick(0, 255));
          s.Write(text);
          break;
        }
        case 3:
          s.PutChars(
              pick(1, 80), pick(1, 25),
              std::string(static_cast<std::size_t>(pick(1, 10)), static_cast<char>(pick(32, 126))));
          break;
        case 4:
          s.SetWindow(1, 1, 80, 25);
          // The ranges do not overlap, so left stays below right and top below bottom.
          s.SetWindow(pick(1, 40), pick(1, 12), pick(41, 80), pick(13, 25));
          break;
        default:
          // Clearing the window is kept rare, one time in eleven here, so that content builds up
          // between frames.
          if (pick(0, 10) == 0)
            s.ClearWindow();
          else
            s.ClearToEol();
          break;
      }
    }
    const bool visible = pick(0, 3) != 0;
    // The terminal lives through all frames and gets only the differences, so a cell wrongly
    // skipped in one frame still shows as wrong afterwards.
    t.Feed(r.Render(s, visible));
    ExpectSame(t, s, visible);
    // A failed ASSERT inside the helpers returns only from them; without this the loop would
    // repeat the failure for the remaining frames.
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(t.bells, s.bells());
}

}  // namespace
