// Code page 437, the PC's character set, as it is drawn on a host terminal:
// the matching Unicode glyph under a UTF-8 locale (the PC's pictures for the
// control characters 1-31 and 127 included), else the byte itself for
// printable ASCII and '?' for everything a non-Unicode terminal cannot show.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode code point the PC shows for a character (0 shows as a blank).
char32_t Cp437CodePoint(std::uint8_t ch);

// Appends the character as the terminal should receive it.
void AppendCp437Glyph(std::string& out, std::uint8_t ch, bool utf8);

}  // namespace platform
