// The single-line field editor of the configuration editor, and the two
// screen helpers it draws with. The editor puts characters straight into the
// cells of the local screen and never changes their colours: the field shows
// in whatever colours the caller painted there before.
#pragma once

#include <bitset>
#include <functional>
#include <string>
#include <string_view>

namespace qb {

// The set of character codes an edit takes as text.
using CharSet = std::bitset<256>;
// Character codes first..last, both included.
CharSet CharRange(int first, int last);

// Where the editor's keys come from: one character per call, an extended key
// as 0 and then its scan code. The default is the local keyboard.
using KeySource = std::function<char()>;

// Last keys that end an edit: Enter, Tab and Esc as their codes; Up, PgUp,
// Down, PgDn and F1-F10 as their scan codes.
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;

// Edits a field of max_length cells at column, row (1-based). fill's first
// character (a blank when empty) fills the cells without text; mask's first
// character, when mask is not empty, stands for every text character on
// screen. cursor_offset is 0-based, -1 for the end of the initial text.
// Returns the text as it stands when a key ends the edit (Esc included);
// last_key receives that key.
std::string EditLine(int column, int row, std::string_view initial, std::string_view fill,
                     std::string_view mask, int max_length, int cursor_offset,
                     const CharSet& allowed, bool insert_mode, int& last_key);
std::string EditLine(int column, int row, std::string_view initial, std::string_view fill,
                     std::string_view mask, int max_length, int cursor_offset,
                     const CharSet& allowed, bool insert_mode, int& last_key,
                     const KeySource& next_key);

// Puts the characters of text into row from column on, one cell each; the
// cells keep their colours and the cursor does not move.
void PutScreenText(int column, int row, std::string_view text);

// n copies of the first character of text (a blank for an empty text); one
// copy when n is 0 or less.
std::string RepeatChar(std::string_view text, int n);

}  // namespace qb
