// A terminal screen read through libvterm: what a person would see on the
// sysop's console or on the caller's terminal, as row texts, PC colour numbers,
// the blink bit and the cursor.
//
// libvterm numbers colours in ANSI order (0 black, 1 red, 2 green, 3 yellow,
// 4 blue, 5 magenta, 6 cyan, 7 white); the PC palette orders them 0 black,
// 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey. Indexes
// 8-15, and bold on a foreground, are the bright half (+8).
#include <vterm.h>

#include <array>
#include <climits>

#include "e2e/harness/harness.h"

namespace e2e {
namespace {

constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

struct Screen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  bool cursor_visible = true;
  std::string replies;
  bool clear_homes = false;
  std::size_t clear_matched = 0;  // bytes of ESC [ 2 J seen so far

  static void Output(const char* bytes, size_t length, void* user) {
    static_cast<Impl*>(user)->replies.append(bytes, length);
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Impl*>(user)->cursor_visible = value->boolean;
    return 1;
  }

  // An RGB colour (from a 256-colour or direct-colour sequence) counts as the
  // nearest of the sixteen palette entries.
  int NearestPaletteIndex(VTermColor colour) const {
    vterm_state_convert_color_to_rgb(state, &colour);
    int best = 0;
    long best_distance = LONG_MAX;
    for (int index = 0; index < 16; ++index) {
      VTermColor entry;
      vterm_state_get_palette_color(state, index, &entry);
      vterm_state_convert_color_to_rgb(state, &entry);
      long dr = long{colour.rgb.red} - entry.rgb.red;
      long dg = long{colour.rgb.green} - entry.rgb.green;
      long db = long{colour.rgb.blue} - entry.rgb.blue;
      long distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best_distance = distance;
        best = index;
      }
    }
    return best;
  }

  // ANSI index 0-15 of a colour; the default colours are light grey on black.
  int AnsiIndex(const VTermColor& colour, bool foreground) const {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) && foreground) return 7;
    if (VTERM_COLOR_IS_DEFAULT_BG(&colour) && !foreground) return 0;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return colour.indexed.idx;
    return NearestPaletteIndex(colour);
  }

  static int ToPc(int ansi) {
    return kAnsiToPc[static_cast<size_t>(ansi & 7)] + (ansi >= 8 ? 8 : 0);
  }

  bool Cell(int column, int row, VTermScreenCell& cell) const {
    VTermPos pos{row - 1, column - 1};
    return vterm_screen_get_cell(screen, pos, &cell) != 0;
  }
};

Screen::Screen(int rows, int columns)
    : impl_(std::make_unique<Impl>()), rows_(rows), columns_(columns) {
  impl_->vt = vterm_new(rows, columns);
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::Output, impl_.get());
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->state = vterm_obtain_state(impl_->vt);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Impl::SetTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(impl_->screen, &callbacks, impl_.get());
  vterm_screen_reset(impl_->screen, 1);
}

Screen::~Screen() { vterm_free(impl_->vt); }

void Screen::Feed(const std::string& bytes) {
  if (!impl_->clear_homes) {
    if (!bytes.empty()) vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    return;
  }
  // A BBS caller's ANSI terminal homes the cursor when it clears the screen.
  static constexpr char kClear[] = "\x1b[2J";
  std::size_t from = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::size_t& matched = impl_->clear_matched;
    matched = bytes[i] == kClear[matched] ? matched + 1 : (bytes[i] == kClear[0] ? 1 : 0);
    if (matched == sizeof kClear - 1) {
      matched = 0;
      vterm_input_write(impl_->vt, bytes.data() + from, i + 1 - from);
      vterm_input_write(impl_->vt, "\x1b[H", 3);
      from = i + 1;
    }
  }
  if (from < bytes.size()) vterm_input_write(impl_->vt, bytes.data() + from, bytes.size() - from);
}

void Screen::SetClearHomesCursor(bool on) { impl_->clear_homes = on; }

std::string Screen::TakeReplies() {
  std::string replies;
  replies.swap(impl_->replies);
  return replies;
}

std::string Screen::Row(int row) const {
  std::string text;
  if (row < 1 || row > rows_) return text;
  for (int column = 1; column <= columns_;) {
    VTermScreenCell cell;
    if (!impl_->Cell(column, row, cell)) break;
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        AppendUtf8(text, cell.chars[i]);
    }
    column += cell.width > 1 ? cell.width : 1;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Screen::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += Row(row);
  }
  return text;
}

bool Screen::Contains(const std::string& needle) const {
  return Text().find(needle) != std::string::npos;
}

int Screen::Foreground(int column, int row) const {
  VTermScreenCell cell;
  if (!impl_->Cell(column, row, cell)) return -1;
  const VTermColor& colour = cell.attrs.reverse ? cell.bg : cell.fg;
  int ansi = impl_->AnsiIndex(colour, !cell.attrs.reverse);
  if (cell.attrs.bold && ansi < 8) ansi += 8;
  return Impl::ToPc(ansi);
}

int Screen::Background(int column, int row) const {
  VTermScreenCell cell;
  if (!impl_->Cell(column, row, cell)) return -1;
  const VTermColor& colour = cell.attrs.reverse ? cell.fg : cell.bg;
  return Impl::ToPc(impl_->AnsiIndex(colour, cell.attrs.reverse));
}

bool Screen::Blink(int column, int row) const {
  VTermScreenCell cell;
  return impl_->Cell(column, row, cell) && cell.attrs.blink;
}

int Screen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.col + 1;
}

int Screen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.row + 1;
}

bool Screen::CursorVisible() const { return impl_->cursor_visible; }

}  // namespace e2e
