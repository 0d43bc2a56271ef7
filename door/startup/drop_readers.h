// The drop-file readers behind ReadDropFile's table, and what they share.
// Each reader takes the caller as the switches and the control file left it
// and returns it with what its file tells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/session/door_session.h"

namespace qb {

// The first count lines of a text drop file in dropFileDir, read in order and
// closed again; a line past the end of the file reads as empty, a longer line
// is cut to 255. The notice (when not empty) is shown on the local console
// before the file is opened; a file that cannot be opened gives the start-up
// error display with error_text.
class DropLines {
 public:
  DropLines(std::string_view file_name, int count, std::string_view notice,
            std::string_view error_text);
  // 1-based, as the drop-file formats number their lines.
  const std::string& Line(int number) const;

 private:
  std::vector<std::string> lines_;
};

// Minutes left as a drop file gives them, as they are stored: cut to the
// sysop's MAXTIME, and to what the signed 16-bit field holds, before they
// are narrowed, so that a large or "unlimited" value gives the full MAXTIME
// instead of wrapping round to a negative count. A negative count stays.
std::int16_t StoredMinutes(std::int64_t minutes);

CallerInfo ReadDorinfo(CallerInfo caller);
CallerInfo ReadPcboard12(CallerInfo caller);
CallerInfo ReadPcboard15(CallerInfo caller);
CallerInfo ReadInfoBbs(CallerInfo caller);
CallerInfo ReadChainTxt(CallerInfo caller);
CallerInfo ReadDoorSys(CallerInfo caller);
CallerInfo ReadSfDoors(CallerInfo caller);
CallerInfo ReadJumper(CallerInfo caller);
CallerInfo ReadTriBbs(CallerInfo caller);
CallerInfo ReadDoor32(CallerInfo caller);

}  // namespace qb
