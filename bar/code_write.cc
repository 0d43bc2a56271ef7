// The back-tick scan. A text without any back-tick goes out in one DoorWrite;
// otherwise each character goes out on its own and each code becomes a
// DoorSetFore with the colour of the console's back-tick table. Colours set
// here stay in force after the call.
#include "bar/code_write.h"

#include <algorithm>
#include <ostream>

#include "config/colour_codes.h"
#include "door/terminal/door_output.h"

namespace qb {

void CodeWrite(std::string_view text) {
  const std::string_view shown = text.substr(0, std::min<std::size_t>(text.size(), 255));
  if (shown.find('`') == std::string_view::npos) {
    DoorWrite(shown);
    return;
  }
  std::size_t i = 0;
  while (i < shown.size()) {
    if (shown[i] != '`') {
      DoorWrite(shown.substr(i, 1));
      ++i;
    } else if (i + 1 == shown.size()) {
      DoorWrite(shown.substr(i, 1));
      ++i;
    } else {
      const int colour = BackTickColour(shown[i + 1]);
      if (colour >= 0) {
        DoorSetFore(colour);
      } else {
        DoorWrite(shown.substr(i, 2));
      }
      i += 2;
    }
  }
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
