// The PC's 80 x 25 colour text screen as a model: cells of (character,
// attribute), the cursor, a text window, the current attribute with its
// blink bit. Writes wrap at column 80 of the window and scroll inside it.
// Coordinates are 1-based; cursor operations are relative to the window, as
// the PC's console unit has them; cell access is absolute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr std::size_t kScreenCells = std::size_t{kScreenColumns} * kScreenRows;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // low nibble foreground, bits 4-6 background, bit 7 blink
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 2, "rows of cells are compared as bytes");

// The place of cell (x, y), 1-based and absolute, in a screen's row-major
// array of cells.
constexpr std::size_t CellIndex(int x, int y) {
  return static_cast<std::size_t>(y - 1) * kScreenColumns + static_cast<std::size_t>(x - 1);
}

class ScreenModel {
 public:
  ScreenModel();

  // Window, 1-based absolute corners; invalid corners are ignored.
  void SetWindow(int x1, int y1, int x2, int y2);
  int WindowLeft() const { return win_x1_; }
  int WindowTop() const { return win_y1_; }
  int WindowRight() const { return win_x2_; }
  int WindowBottom() const { return win_y2_; }

  void ClearWindow();         // window filled with blanks in the current attribute, cursor home
  void ClearToEol();          // from the cursor to the window's right edge
  void GotoXY(int x, int y);  // window-relative; outside the window ignored
  int WhereX() const;         // window-relative
  int WhereY() const;
  int CursorColumn() const { return cur_x_; }  // absolute
  int CursorRow() const { return cur_y_; }

  void SetForeground(int colour);  // 0-15; 16-31 set blink with colour - 16
  void SetBackground(int colour);  // 0-7
  std::uint8_t Attribute() const { return attr_; }
  void SetAttribute(std::uint8_t attr) { attr_ = attr; }

  // Writes characters at the cursor in the current attribute. Bell (7) is
  // noted, backspace moves one column left (nothing erased), CR goes to the
  // window's left edge, LF goes one row down (scrolling at the bottom).
  void Write(std::string_view text);
  // Puts characters into cells from (x, y) on, absolute, changing only the
  // characters; the cursor does not move.
  void PutChars(int x, int y, std::string_view text);

  const Cell& At(int x, int y) const;  // absolute, 1-based
  Cell& At(int x, int y);
  // The 80 cells of row y (1-based), for whole-row comparisons.
  const Cell* Row(int y) const { return &cells_[CellIndex(1, y)]; }
  int bells() const { return bells_; }

 private:
  void LineFeed();
  std::array<Cell, kScreenCells> cells_{};
  int win_x1_ = 1, win_y1_ = 1, win_x2_ = kScreenColumns, win_y2_ = kScreenRows;
  int cur_x_ = 1, cur_y_ = 1;
  std::uint8_t attr_ = 0x07;
  int bells_ = 0;
};

}  // namespace platform
