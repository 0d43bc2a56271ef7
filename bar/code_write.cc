// The back-tick scan through the door. A text without any back-tick goes out
// in one DoorWrite; otherwise each piece of the shared scan (a character, or
// a back-tick pair that forms no code) goes out in a DoorWrite of its own and
// each code becomes a DoorSetFore. Colours set here stay in force after the
// call.
//
// What these writers show comes from files other nodes, LORD and anyone who
// can write the shared directory put there, so no control character in it
// reaches the caller's terminal or the console: an escape sequence could
// retitle the window, write the clipboard or make the terminal answer as if
// typed. Each shows as a full stop, as a control character typed into a line
// reads; a tab, which only spaces text, as a blank. The colours and line ends
// the bar sends are its own and are not touched.
#include "bar/code_write.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "common/colour_codes.h"
#include "door/terminal/door_output.h"

namespace qb {

namespace {

constexpr char kTab = 9;
constexpr char kDelete = 127;

bool IsControl(char ch) { return static_cast<unsigned char>(ch) < 32 || ch == kDelete; }

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& ch : shown) {
    if (IsControl(ch)) ch = ch == kTab ? ' ' : '.';
  }
  return shown;
}

void CodeWrite(std::string_view text) {
  text = text.substr(0, std::min<std::size_t>(text.size(), 255));
  std::string safe;
  if (std::any_of(text.begin(), text.end(), IsControl)) {
    safe = ShownText(text);
    text = safe;
  }
  const std::string_view shown = text;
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

}  // namespace qb
