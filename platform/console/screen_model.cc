// The PC's colour text screen as the console unit sees it. The cursor and
// the text window follow the console unit's rules: positions are relative
// to the window, a write that passes the window's right edge wraps to its
// left edge on the next row, and a line feed on the window's bottom row
// scrolls the window up by one row, the new row blank in the current
// attribute. Cell access (At, PutChars) is absolute.
#include "platform/console/screen_model.h"

#include <algorithm>

namespace platform {

ScreenModel::ScreenModel() = default;

void ScreenModel::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > kScreenRows || x1 > x2 || y1 > y2) return;
  win_x1_ = x1;
  win_y1_ = y1;
  win_x2_ = x2;
  win_y2_ = y2;
  cur_x_ = x1;
  cur_y_ = y1;
}

void ScreenModel::ClearWindow() {
  for (int y = win_y1_; y <= win_y2_; ++y)
    for (int x = win_x1_; x <= win_x2_; ++x) cells_[CellIndex(x, y)] = Cell{' ', attr_};
  cur_x_ = win_x1_;
  cur_y_ = win_y1_;
}

void ScreenModel::ClearToEol() {
  for (int x = cur_x_; x <= win_x2_; ++x) cells_[CellIndex(x, cur_y_)] = Cell{' ', attr_};
}

void ScreenModel::GotoXY(int x, int y) {
  const int ax = win_x1_ + x - 1;
  const int ay = win_y1_ + y - 1;
  if (x < 1 || y < 1 || ax > win_x2_ || ay > win_y2_) return;
  cur_x_ = ax;
  cur_y_ = ay;
}

int ScreenModel::WhereX() const { return cur_x_ - win_x1_ + 1; }
int ScreenModel::WhereY() const { return cur_y_ - win_y1_ + 1; }

void ScreenModel::SetForeground(int colour) {
  const int c = colour & 0x1F;
  const int blink = (c & 0x10) != 0 ? 0x80 : 0;
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (c & 0x0F) | blink);
}

void ScreenModel::SetBackground(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void ScreenModel::LineFeed() {
  if (cur_y_ < win_y2_) {
    ++cur_y_;
    return;
  }
  for (int y = win_y1_; y < win_y2_; ++y)
    std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(CellIndex(win_x1_, y + 1)),
              cells_.begin() + static_cast<std::ptrdiff_t>(CellIndex(win_x2_, y + 1)) + 1,
              cells_.begin() + static_cast<std::ptrdiff_t>(CellIndex(win_x1_, y)));
  for (int x = win_x1_; x <= win_x2_; ++x) cells_[CellIndex(x, win_y2_)] = Cell{' ', attr_};
}

void ScreenModel::Write(std::string_view text) {
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    switch (ch) {
      case 7:
        ++bells_;
        break;
      case 8:
        if (cur_x_ > win_x1_) --cur_x_;
        break;
      case 10:
        LineFeed();
        break;
      case 13:
        cur_x_ = win_x1_;
        break;
      default:
        cells_[CellIndex(cur_x_, cur_y_)] = Cell{ch, attr_};
        if (++cur_x_ > win_x2_) {
          cur_x_ = win_x1_;
          LineFeed();
        }
        break;
    }
  }
}

void ScreenModel::PutChars(int x, int y, std::string_view text) {
  if (y < 1 || y > kScreenRows) return;
  for (const char c : text) {
    if (x > kScreenColumns) break;
    if (x >= 1) cells_[CellIndex(x, y)].ch = static_cast<std::uint8_t>(c);
    ++x;
  }
}

const Cell& ScreenModel::At(int x, int y) const {
  return cells_[CellIndex(std::clamp(x, 1, kScreenColumns), std::clamp(y, 1, kScreenRows))];
}

Cell& ScreenModel::At(int x, int y) {
  return cells_[CellIndex(std::clamp(x, 1, kScreenColumns), std::clamp(y, 1, kScreenRows))];
}

}  // namespace platform
