// The line-oriented drop files other than DORINFO: INFO.BBS, CHAIN.TXT,
// DOOR.SYS, SFDOORS.DAT, JUMPER.DAT and TRIBBS.SYS. Each is read once from
// its first line to the last one it uses; lines it does not list are read
// and ignored. Word comparisons are exact unless the line is upper-cased.
#include <string>
#include <string_view>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/drop_readers.h"
#include "door/startup/split_name.h"

namespace qb {
namespace {

std::uint32_t Speed(const std::string& line) {
  return static_cast<std::uint32_t>(ReadNumber(line));
}
std::uint8_t Port(const std::string& line) { return static_cast<std::uint8_t>(ReadNumber(line)); }
std::uint16_t Security(const std::string& line) {
  return static_cast<std::uint16_t>(ReadNumber(line));
}
std::int16_t Minutes(const std::string& line) { return StoredMinutes(ReadNumber(line)); }

}  // namespace

CallerInfo ReadInfoBbs(CallerInfo caller) {
  DropLines lines("info.bbs", 9, "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"");
  std::string name = lines.Line(1).substr(0, 25);
  name.resize(25, ' ');
  SplitName(name, &caller.userFirstName, &caller.userLastName, true);
  caller.baudRate = Speed(lines.Line(2));
  caller.comPort = Port(lines.Line(3));
  caller.securityLevel = Security(lines.Line(4));
  caller.localMode = UpCaseStr(lines.Line(5)) == "TRUE";
  caller.minutesAllowed = Minutes(lines.Line(7));
  caller.graphicsLevel = lines.Line(8) == "TRUE" ? kGraphicsAnsi : kGraphicsPlain;
  return caller;
}

CallerInfo ReadChainTxt(CallerInfo caller) {
  DropLines lines("chain.txt", 23, "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"");
  SplitName(lines.Line(2), &caller.userFirstName, &caller.userLastName);
  caller.securityLevel = Security(lines.Line(11));
  caller.graphicsLevel = lines.Line(14) == "0" ? kGraphicsPlain : kGraphicsAnsi;
  caller.localMode = lines.Line(15) == "0";
  // Seconds left, such as "  2879.50": the whole seconds, rounded down to
  // minutes. A negative count is time already used up: no minutes. A count
  // beyond 16 bits is a long time, not what is left of it past 65535.
  std::string_view seconds = lines.Line(16);
  seconds = seconds.substr(0, seconds.find('.'));
  const std::int32_t read_seconds = ReadNumber(seconds);
  caller.minutesAllowed = StoredMinutes(read_seconds < 0 ? 0 : read_seconds / 60);
  caller.baudRate = Speed(lines.Line(20));
  caller.comPort = Port(lines.Line(21));
  // The BBS's own name and its sysop's replace the control file's.
  door.config.bbsName = lines.Line(22);
  SplitName(lines.Line(23), &door.config.sysopFirstName, &door.config.sysopLastName);
  return caller;
}

CallerInfo ReadDoorSys(CallerInfo caller) {
  DropLines lines("DOOR.SYS", 20, "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS");
  // Line 1, such as "COM2:": the port number between "COM" and the colon.
  std::string port = lines.Line(1).size() > 3 ? lines.Line(1).substr(3) : std::string();
  if (std::size_t colon = port.find(':'); colon != std::string::npos) port.erase(colon, 1);
  caller.comPort = Port(port);
  caller.localMode = caller.comPort == 0;
  caller.baudRate = Speed(lines.Line(5));
  SplitName(UpCaseStr(lines.Line(10)), &caller.userFirstName, &caller.userLastName);
  caller.securityLevel = Security(lines.Line(15));
  caller.minutesAllowed = Minutes(lines.Line(19));
  const std::string& graphics = lines.Line(20);
  caller.graphicsLevel = graphics == "GR"    ? kGraphicsAnsi
                         : graphics == "RIP" ? kGraphicsRip
                                             : kGraphicsPlain;
  return caller;
}

CallerInfo ReadSfDoors(CallerInfo caller) {
  DropLines lines("SFDOORS.DAT", 11, "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT");
  SplitName(UpCaseStr(lines.Line(2)), &caller.userFirstName, &caller.userLastName);
  caller.baudRate = Speed(lines.Line(5));
  caller.localMode = caller.baudRate == 0;
  // The port line comes second and decides.
  caller.comPort = Port(lines.Line(6));
  caller.localMode = caller.comPort == 0;
  caller.minutesAllowed = Minutes(lines.Line(7));
  caller.graphicsLevel = UpCaseStr(lines.Line(10)) == "TRUE" ? kGraphicsAnsi : kGraphicsPlain;
  caller.securityLevel = Security(lines.Line(11));
  return caller;
}

CallerInfo ReadJumper(CallerInfo caller) {
  caller.localMode = false;
  caller.securityLevel = 0;
  DropLines lines("JUMPER.DAT", 16, "Opening JUMPER.DAT", "Cannot open JUMPER.DAT");
  caller.userFirstName = lines.Line(5);
  caller.userLastName = lines.Line(6);
  caller.minutesAllowed = Minutes(lines.Line(8));
  caller.comPort = Port(lines.Line(9));
  if (caller.comPort == 0) caller.localMode = true;
  caller.baudRate = Speed(lines.Line(10));
  if (caller.baudRate == 0) caller.localMode = true;
  caller.graphicsLevel = kGraphicsPlain;
  if (lines.Line(15) == "TRUE" && lines.Line(16) == "FALSE") caller.graphicsLevel = kGraphicsIbm;
  if (lines.Line(16) == "TRUE") caller.graphicsLevel = kGraphicsAnsi;
  return caller;
}

CallerInfo ReadTriBbs(CallerInfo caller) {
  caller.localMode = false;
  caller.securityLevel = 0;
  DropLines lines("TRIBBS.SYS", 14, "Opening TRIBBS.SYS", "Cannot open TRIBBS.SYS");
  SplitName(UpCaseStr(lines.Line(2)), &caller.userFirstName, &caller.userLastName);
  caller.graphicsLevel = lines.Line(6) == "Y" ? kGraphicsAnsi : kGraphicsPlain;
  caller.minutesAllowed = Minutes(lines.Line(7));
  caller.nodeNumber = static_cast<std::uint8_t>(ReadNumber(lines.Line(11)));
  caller.comPort = Port(lines.Line(12));
  if (caller.comPort == 0) caller.localMode = true;
  caller.baudRate = Speed(lines.Line(13));
  if (caller.baudRate == 0) caller.localMode = true;
  // The locked port speed is the speed the port runs at.
  caller.baudRate = Speed(lines.Line(14));
  caller.lockBaud = caller.baudRate;
  if (caller.baudRate == 0) caller.localMode = true;
  return caller;
}

}  // namespace qb
