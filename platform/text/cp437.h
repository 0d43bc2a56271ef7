// Code page 437, the PC's character set, and its meeting with the host's
// UTF-8 in both directions.
//
// Out: a character becomes the matching Unicode glyph under a UTF-8 locale
// (as a screen cell: the PC's pictures for the control characters 1-31 and
// 127 included), else the byte itself for printable ASCII and '?' for
// everything a non-Unicode terminal cannot show.
//
// In: Utf8ToCp437 turns UTF-8 text, fed in pieces of any size (a character
// may be split across reads), into the code page 437 characters it shows.
// ASCII passes unchanged, control characters included, since as keys they
// are keys; a character outside code page 437, a picture of a control
// character (a key of that code would be the control key, not the picture)
// and every malformed sequence become '?'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point the PC shows for a character (0 shows as a blank).
char32_t Cp437CodePoint(std::uint8_t ch);

// The code page 437 character of 128-255 that shows a code point, if any.
std::optional<std::uint8_t> Cp437FromCodePoint(char32_t cp);

// Appends the character as the terminal should receive it.
void AppendCp437Glyph(std::string& out, std::uint8_t ch, bool utf8);

// Appends the UTF-8 encoding of a code point (up to U+FFFF is all code page
// 437 needs; higher ones are encoded too).
void AppendUtf8(std::string& out, char32_t cp);

// Code page 437 text as UTF-8 for a stream that acts on control characters
// (a terminal, not a screen cell): bytes below 128 pass unchanged, the upper
// half becomes its glyph.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 in, code page 437 out, incrementally. Each malformed piece (a byte
// that cannot begin a character, a sequence cut short by a byte that cannot
// continue it, an overlong form, a surrogate, a code point past U+10FFFF)
// gives one '?', and the byte that cut a sequence short is taken afresh.
class Utf8ToCp437 {
 public:
  // Appends the characters that the bytes complete.
  void Feed(std::string_view bytes, std::string& out);
  void Feed(char byte, std::string& out);
  // The input has ended: an unfinished character gives '?'.
  void Finish(std::string& out);
  // Part of a character has come and the rest has not.
  bool Pending() const { return needed_ > 0; }

 private:
  char32_t cp_ = 0;
  int needed_ = 0;                         // continuation bytes still to come
  std::uint8_t low_ = 0x80, high_ = 0xBF;  // the range the next one must lie in
};

}  // namespace platform
