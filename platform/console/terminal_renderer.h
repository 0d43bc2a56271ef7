// Draws the screen model on a host terminal. The renderer remembers what it
// last drew (cells, colours, cursor, bells) and, given the model now, returns
// the bytes that bring the terminal up to date: only the cells that changed,
// with cursor positioning (CUP), the 16 SGR colours and SGR 5 for blink, the
// cursor's position and visibility (DECTCEM) and an underline shape
// (DECSCUSR) while it is shown. Bells go out as BEL. The first draw clears
// the terminal and draws the whole 80 x 25 area at the top left, on the normal
// screen. Auto-wrap is off while cells are drawn, so that the cell at column
// 80 of row 25 never scrolls the terminal. Pure: no terminal is touched here.
#pragma once

#include <array>
#include <string>

#include "platform/console/screen_model.h"

namespace platform {

class TerminalRenderer {
 public:
  explicit TerminalRenderer(bool utf8) : utf8_(utf8) {}

  // The bytes to write; empty when the terminal already shows the model.
  std::string Render(const ScreenModel& screen, bool cursor_visible);
  // The bytes that hand the terminal back at the end, after the last Render:
  // colours reset, auto-wrap on, the cursor shown in the terminal's own
  // shape, at the start of a row below everything the screen shows (a new
  // line after the last row that is not blank, or the cursor's row when
  // that lies lower), so that what comes next (a shell's prompt) neither
  // lands on nor writes over the program's last screen, its status row
  // included.
  std::string Release(const ScreenModel& screen) const;

 private:
  void MoveTo(std::string& out, int x, int y);
  void SetColours(std::string& out, std::uint8_t attr);

  bool utf8_;
  bool drawn_ = false;
  std::array<Cell, kScreenCells> cells_{};
  int bells_ = 0;
  int term_x_ = 0, term_y_ = 0;  // the terminal's cursor; 0 when not known
  int sgr_attr_ = -1;            // the colours the terminal writes with; -1 unknown
  bool cursor_shown_ = false;
};

}  // namespace platform
