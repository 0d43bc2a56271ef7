// Colour-code text through the door runtime: the bar's screens, the lines
// other nodes post and the names LORD stores all carry back-tick colour
// codes. These writers turn each code into a door colour change, so the
// caller's terminal and the local screen show the same colours. Pipe codes
// mean nothing here; a vertical bar is an ordinary character.
#pragma once

#include <string>
#include <string_view>

#include "common/colour_codes.h"  // StripCodes
#include "common/text.h"

namespace qb {

// Control characters in the text are shown as ShownText shows them.
void CodeWrite(std::string_view text);
void CodeWriteLine(std::string_view text);
// The text with every control character (codes 0 to 31 and 127) made
// harmless: a tab becomes a blank, any other a full stop.
std::string ShownText(std::string_view text);
// The bar's empty line: a line end through the DoorText device.
void DoorNewLine();

}  // namespace qb
