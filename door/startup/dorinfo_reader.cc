// DORINFO<c>.DEF (QuickBBS, RBBS and the fixed DORINFO1.DEF): twelve lines.
// The graphics line counts one level higher for the QuickBBS family (and
// wherever the sysop set COLOR1), so 0 is IBM characters and 1 is ANSI there.
#include <string>
#include <string_view>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/drop_files.h"
#include "door/startup/drop_readers.h"

namespace qb {
namespace {

// One leading blank and every trailing blank dropped.
std::string_view TrimDorinfoNumber(std::string_view text) {
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Line 5, such as "2400 BAUD,N,8,1": the speed is what stands before the
// blank in front of BAUD.
void ReadDorinfoSpeed(std::string_view line, CallerInfo& caller) {
  Text<255> speed_line = UpCaseStr(line);
  std::size_t baud = speed_line.Pos("BAUD");
  std::string_view speed = baud > 2 ? speed_line.Copy(1, baud - 2) : std::string_view();
  if (!speed.empty() && speed.front() == ' ') speed.remove_prefix(1);
  if (speed == "LOCA" || speed == "LOCAL") caller.localMode = true;
  caller.baudRate = static_cast<std::uint32_t>(ReadNumber(speed));
  if (caller.baudRate == 0) caller.localMode = true;
}

}  // namespace

CallerInfo ReadDorinfo(CallerInfo caller) {
  // DORINFO1.DEF and the QuickBBS type count as COLOR1 whatever the control file said.
  const bool colour1 = door.config.colour1Flag || door.config.dropFileType == kDropQuickBbs ||
                       door.config.dropFileType == kDropDorinfo1;
  std::string name = DorinfoFileName(door.config.dropFileType, caller.nodeNumber);
  // "DORINFO" + c + ".DEF" is also the error text after "Can't open ".
  DropLines lines(name, 12, {}, "Can't open " + name);

  caller.localMode = false;
  Text<255> port = lines.Line(4);
  caller.comPort =
      static_cast<std::uint8_t>(ReadNumber(std::string(1, static_cast<char>(port.At(4)))));
  if (caller.comPort == 0) caller.localMode = true;
  ReadDorinfoSpeed(lines.Line(5), caller);
  caller.userFirstName = lines.Line(7);
  caller.userLastName = lines.Line(8);
  int graphics = ReadNumber(TrimDorinfoNumber(lines.Line(10))) + 1;
  if (colour1) ++graphics;
  caller.graphicsLevel = static_cast<std::uint8_t>(graphics);
  caller.securityLevel = static_cast<std::uint16_t>(ReadNumber(TrimDorinfoNumber(lines.Line(11))));
  caller.minutesAllowed = StoredMinutes(ReadNumber(TrimDorinfoNumber(lines.Line(12))));
  return caller;
}

}  // namespace qb
