// The back-tick scan through the door. A text without any back-tick goes out
// in one DoorWrite; otherwise each piece of the shared scan (a character, or
// a back-tick pair that forms no code) goes out in a DoorWrite of its own and
// each code becomes a DoorSetFore. Colours set here stay in force after the
// call.
#include "bar/code_write.h"

#include <algorithm>
#include <ostream>

#include "common/colour_codes.h"
#include "door/terminal/door_output.h"

namespace qb {

void CodeWrite(std::string_view text) {
  const std::string_view shown = text.substr(0, std::min<std::size_t>(text.size(), 255));
  if (shown.find('`') == std::string_view::npos) {
    DoorWrite(shown);
    return;
  }
  ScanBackTickCodes(
      shown, [](std::string_view piece) { DoorWrite(piece); },
      [](int colour) { DoorSetFore(colour); });
}

void CodeWriteLine(std::string_view text) {
  CodeWrite(text);
  DoorWriteLine({});
}

void DoorNewLine() { DoorText() << "\r\n" << std::flush; }

Text<> StripCodes(std::string_view text) {
  Text<> stripped(text);
  for (std::size_t p = stripped.Pos("`"); p != 0; p = stripped.Pos("`")) {
    stripped.Delete(p, 2);
  }
  return stripped;
}

}  // namespace qb
