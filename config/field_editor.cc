// The field editor. Its state is the text being edited, a 0-based cursor
// offset into it (always below the field's width, so the cursor never
// leaves the field) and the insert/overwrite mode. Every change redraws only
// the cells it touched, character by character, so the field keeps the
// colours the caller painted; the screen cursor stands at the field's column
// plus the offset.
#include "config/field_editor.h"

#include <algorithm>
#include <cstddef>

#include "platform/console/console.h"
#include "platform/console/key_decoder.h"

namespace qb {

namespace {

constexpr std::size_t kMaxText = 255;
// The normal underline cursor of the editor: scan lines 6 to 7.
constexpr int kUnderlineStart = 6;
constexpr int kUnderlineEnd = 7;

using namespace platform::scan;

constexpr int kCtrlY = 25;
constexpr int kBackspace = 8;

class FieldEdit {
 public:
  FieldEdit(int column, int row, std::string_view initial, std::string_view fill,
            std::string_view mask, int max_length, int cursor_offset, const CharSet& allowed,
            bool insert_mode)
      : allowed_(allowed),
        column_(column),
        row_(row),
        fill_(fill.empty() ? ' ' : fill.front()),
        masked_(!mask.empty()),
        mask_(masked_ ? mask.front() : ' '),
        max_(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(max_length, 1)), 1,
                                     kMaxText)),
        insert_(insert_mode) {
    text_ = std::string(initial.substr(0, max_));
    // An offset past the text, or -1, is the end of the text; the cursor
    // stays on the field's last cell at most.
    if (cursor_offset < 0 || static_cast<std::size_t>(cursor_offset) > text_.size()) {
      offset_ = text_.size();
    } else {
      offset_ = static_cast<std::size_t>(cursor_offset);
    }
    if (offset_ >= max_) offset_ = max_ - 1;
    PutScreenText(column_, row_, RepeatChar(std::string_view(&fill_, 1), static_cast<int>(max_)));
    if (!text_.empty()) PutScreenText(column_, row_, Shown(0));
    MoveCursor();
  }

  std::string Run(const KeySource& next_key, int& last_key) {
    bool done = false;
    while (!done) {
      if (insert_) platform::console::SetCursorShape(kUnderlineStart, kUnderlineEnd);
      const auto ch = static_cast<unsigned char>(next_key());
      if (ch == 0) {
        done = ExtendedKey(static_cast<unsigned char>(next_key()), last_key);
      } else if (ch == kKeyEsc) {
        last_key = kKeyEsc;
        done = true;
      } else if (allowed_.test(ch)) {
        Type(static_cast<char>(ch));
      } else {
        done = ControlKey(ch, last_key);
      }
    }
    platform::console::SetCursorShape(kUnderlineStart, kUnderlineEnd);
    return text_;
  }

 private:
  // The text from offset on as the screen shows it.
  std::string Shown(std::size_t from) const {
    if (from >= text_.size()) return {};
    if (masked_) return std::string(text_.size() - from, mask_);
    return text_.substr(from);
  }
  std::string ShownChar(char c) const { return std::string(1, masked_ ? mask_ : c); }
  int CellOf(std::size_t offset) const { return column_ + static_cast<int>(offset); }
  void MoveCursor() const { platform::console::GotoXY(CellOf(offset_), row_); }

  void Type(char c) {
    if (offset_ == text_.size() && text_.size() < max_) {
      text_.push_back(c);
      PutScreenText(CellOf(offset_), row_, ShownChar(c));
      ++offset_;
    } else if (text_.size() < max_) {
      if (insert_) {
        text_.insert(offset_, 1, c);
      } else {
        text_[offset_] = c;
      }
      if (masked_) {
        PutScreenText(CellOf(text_.size() - 1), row_, ShownChar(c));
      } else {
        PutScreenText(CellOf(offset_), row_, Shown(offset_));
      }
      ++offset_;
    } else if (!insert_) {
      // A full field takes a typed character only over the one under the cursor.
      text_[offset_] = c;
      PutScreenText(CellOf(offset_), row_, ShownChar(c));
      ++offset_;
    }
    offset_ = std::min(offset_, max_ - 1);
    MoveCursor();
  }

  // The text lost one character at or before the offset: the cells from
  // there on show the rest and one fill character where the text ended.
  void RedrawAfterDelete() {
    if (masked_) {
      std::string cells;
      if (offset_ > 0) cells += mask_;
      cells += fill_;
      PutScreenText(CellOf(text_.size()) - (offset_ > 0 ? 1 : 0), row_, cells);
    } else {
      PutScreenText(CellOf(offset_), row_, Shown(offset_) + fill_);
    }
  }

  void DeleteUnderCursor() {
    if (offset_ >= text_.size()) return;
    text_.erase(offset_, 1);
    RedrawAfterDelete();
  }

  bool ControlKey(unsigned char ch, int& last_key) {
    switch (ch) {
      case kCtrlY:
        PutScreenText(column_, row_,
                      RepeatChar(std::string_view(&fill_, 1), static_cast<int>(text_.size())));
        text_.clear();
        offset_ = 0;
        MoveCursor();
        return false;
      case kBackspace:
        if (offset_ == 0) return false;
        if (offset_ + 1 == max_ && offset_ < text_.size()) {
          DeleteUnderCursor();  // the last cell of a full field: Backspace acts as Del
        } else {
          text_.erase(offset_ - 1, 1);
          --offset_;
          RedrawAfterDelete();
          MoveCursor();
        }
        return false;
      case kKeyTab:
      case kKeyEnter:
        last_key = ch;
        return true;
      default:
        return false;
    }
  }

  bool ExtendedKey(unsigned char scan, int& last_key) {
    switch (scan) {
      case kLeft:
        if (offset_ > 0) --offset_;
        break;
      case kRight:
        if (offset_ < text_.size() && offset_ + 1 < max_) ++offset_;
        break;
      case kHome:
        offset_ = 0;
        break;
      case kEnd:
        offset_ = std::min(text_.size(), max_ - 1);
        break;
      case kIns:
        insert_ = !insert_;
        break;
      case kDel:
        DeleteUnderCursor();
        break;
      case kUp:
      case kPgUp:
      case kDown:
      case kPgDn:
        last_key = scan;
        return true;
      default:
        if (scan >= kF1 && scan <= kF10) {
          last_key = scan;
          return true;
        }
        return false;
    }
    MoveCursor();
    return false;
  }

  const CharSet& allowed_;
  int column_;
  int row_;
  char fill_;
  bool masked_;
  char mask_;
  std::size_t max_;
  bool insert_;
  std::string text_;
  std::size_t offset_ = 0;
};

}  // namespace

CharSet CharRange(int first, int last) {
  CharSet set;
  for (int c = std::max(first, 0); c <= std::min(last, 255); ++c)
    set.set(static_cast<std::size_t>(c));
  return set;
}

std::string EditLine(int column, int row, std::string_view initial, std::string_view fill,
                     std::string_view mask, int max_length, int cursor_offset,
                     const CharSet& allowed, bool insert_mode, int& last_key,
                     const KeySource& next_key) {
  FieldEdit edit(column, row, initial, fill, mask, max_length, cursor_offset, allowed, insert_mode);
  return edit.Run(next_key, last_key);
}

std::string EditLine(int column, int row, std::string_view initial, std::string_view fill,
                     std::string_view mask, int max_length, int cursor_offset,
                     const CharSet& allowed, bool insert_mode, int& last_key) {
  return EditLine(column, row, initial, fill, mask, max_length, cursor_offset, allowed, insert_mode,
                  last_key, [] { return platform::console::ReadKey(); });
}

void PutScreenText(int column, int row, std::string_view text) {
  platform::console::PutChars(column, row, text);
}

std::string RepeatChar(std::string_view text, int n) {
  const char c = text.empty() ? ' ' : text.front();
  return std::string(static_cast<std::size_t>(std::max(n, 1)), c);
}

}  // namespace qb
