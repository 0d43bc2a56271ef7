// From what was drawn to what the model holds now, in as few bytes as the
// terminal needs: runs of changed cells are reached with one CUP each, and
// colours are sent only where they change along the way.
#include "platform/console/terminal_renderer.h"

#include <charconv>
#include <cstring>

#include "platform/text/cp437.h"

namespace platform {

namespace {

// Unchanged cells that are rewritten rather than jumped over.
constexpr int kShortGap = 4;

// PC colour numbers 0-7 in the order of the terminal's eight SGR colours.
constexpr std::array<int, 8> kSgrOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// Numbers in control sequences, without the weight of printf (the renderer
// runs at every wake-up of an idle node).
void AppendNumber(std::string& out, int value) {
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// A cell that shows nothing: a blank glyph on black.
bool ShowsNothing(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && (cell.attr & 0x70) == 0;
}

}  // namespace

void TerminalRenderer::MoveTo(std::string& out, int x, int y) {
  if (term_x_ == x && term_y_ == y) return;
  out += "\x1b[";
  AppendNumber(out, y);
  out += ';';
  AppendNumber(out, x);
  out += 'H';
  term_x_ = x;
  term_y_ = y;
}

void TerminalRenderer::SetColours(std::string& out, std::uint8_t attr) {
  if (sgr_attr_ == attr) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const int fg_code = fg < 8 ? 30 + kSgrOrder[static_cast<std::size_t>(fg)]
                             : 90 + kSgrOrder[static_cast<std::size_t>(fg - 8)];
  const int bg_code = 40 + kSgrOrder[static_cast<std::size_t>(bg)];
  out += "\x1b[0;";
  if ((attr & 0x80) != 0) out += "5;";
  AppendNumber(out, fg_code);
  out += ';';
  AppendNumber(out, bg_code);
  out += 'm';
  sgr_attr_ = attr;
}

std::string TerminalRenderer::Render(const ScreenModel& screen, bool cursor_visible) {
  std::string out;
  const bool first = !drawn_;
  if (first) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    sgr_attr_ = -1;
    term_x_ = 1;
    term_y_ = 1;
  }

  std::string cells;
  for (int y = 1; y <= kScreenRows; ++y) {
    // Most rows are as drawn (an idle node changes one clock digit a
    // second): one comparison passes over each of them.
    if (!first &&
        std::memcmp(screen.Row(y), &cells_[CellIndex(1, y)], sizeof(Cell) * kScreenColumns) == 0) {
      continue;
    }
    const Cell* row = screen.Row(y);
    for (int x = 1; x <= kScreenColumns; ++x) {
      const Cell& now = row[x - 1];
      Cell& was = cells_[CellIndex(x, y)];
      if (!first && now == was) continue;
      // A short run of unchanged cells in the current colours costs fewer
      // bytes written over than jumped with a CUP.
      if (term_y_ == y && term_x_ >= 1 && term_x_ < x && x - term_x_ <= kShortGap) {
        bool same_colours = true;
        for (int gap = term_x_; gap < x; ++gap)
          same_colours = same_colours && cells_[CellIndex(gap, y)].attr == sgr_attr_;
        if (same_colours) {
          for (int gap = term_x_; gap < x; ++gap)
            AppendCp437Glyph(cells, cells_[CellIndex(gap, y)].ch, utf8_);
          term_x_ = x;
        }
      }
      MoveTo(cells, x, y);
      SetColours(cells, now.attr);
      AppendCp437Glyph(cells, now.ch, utf8_);
      was = now;
      // With auto-wrap off the terminal's cursor stays on column 80.
      term_x_ = x < kScreenColumns ? x + 1 : 0;
    }
  }
  if (!cells.empty()) {
    if (cursor_shown_) out += "\x1b[?25l";  // no cursor flicker while drawing
    out += "\x1b[?7l";
    out += cells;
    out += "\x1b[?7h";
  }

  for (; bells_ < screen.bells(); ++bells_) out += '\a';
  if (bells_ > screen.bells()) bells_ = screen.bells();

  const bool hidden_for_drawing = !cells.empty() && cursor_shown_;
  if (cursor_visible) {
    MoveTo(out, screen.CursorColumn(), screen.CursorRow());
    if (first || !cursor_shown_) {
      out += "\x1b[?25h\x1b[4 q";
    } else if (hidden_for_drawing) {
      out += "\x1b[?25h";
    }
  } else if (first || (cursor_shown_ && !hidden_for_drawing)) {
    out += "\x1b[?25l";
  }
  cursor_shown_ = cursor_visible;
  drawn_ = true;
  return out;
}

std::string TerminalRenderer::Release(const ScreenModel& screen) const {
  int last_shown = 0;
  for (int y = kScreenRows; y >= 1 && last_shown == 0; --y) {
    for (int x = 1; x <= kScreenColumns; ++x) {
      if (!ShowsNothing(screen.At(x, y))) {
        last_shown = y;
        break;
      }
    }
  }
  std::string out = "\x1b[0m\x1b[?7h\x1b[";
  if (screen.CursorRow() > last_shown) {
    AppendNumber(out, screen.CursorRow());
    out += ";1H";
  } else {
    // A new line after it; on a terminal of 25 rows this scrolls it up one.
    AppendNumber(out, last_shown);
    out += ";1H\r\n";
  }
  out += "\x1b[?25h\x1b[0 q";
  return out;
}

}  // namespace platform
