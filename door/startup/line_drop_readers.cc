// The line-oriented drop files other than DORINFO: INFO.BBS, CHAIN.TXT,
// DOOR.SYS, SFDOORS.DAT, JUMPER.DAT and TRIBBS.SYS. Each is read once from
// its first line to the last one it uses; lines it does not list are read
// and ignored. Word comparisons are exact unless the line is upper-cased.
#include <string>
#include <string_view>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/drop_files.h"
#include "door/startup/drop_readers.h"

namespace qb {
namespace {

std::uint32_t Speed(const std::string& line) {
  return static_cast<std::uint32_t>(ReadNumber(line));
}
std::uint8_t Port(const std::string& line) { return static_cast<std::uint8_t>(ReadNumber(line)); }
std::uint16_t Security(const std::string& line) {
  return static_cast<std::uint16_t>(ReadNumber(line));
}
std::int16_t Minutes(const std::string& line) {
  return static_cast<std::int16_t>(ReadNumber(line));
}

}  // namespace

void ReadInfoBbs() {
  DropLines lines("info.bbs", 9, "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"");
  std::string name = lines.Line(1).substr(0, 25);
  name.resize(25, ' ');
  SplitName(name, &door.caller.userFirstName, &door.caller.userLastName, true);
  door.caller.baudRate = Speed(lines.Line(2));
  door.caller.comPort = Port(lines.Line(3));
  door.caller.securityLevel = Security(lines.Line(4));
  door.caller.localMode = UpCaseStr(lines.Line(5)) == "TRUE";
  door.caller.minutesAllowed = Minutes(lines.Line(7));
  door.caller.graphicsLevel = lines.Line(8) == "TRUE" ? kGraphicsAnsi : kGraphicsPlain;
}

void ReadChainTxt() {
  DropLines lines("chain.txt", 23, "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"");
  SplitName(lines.Line(2), &door.caller.userFirstName, &door.caller.userLastName);
  door.caller.securityLevel = Security(lines.Line(11));
  door.caller.graphicsLevel = lines.Line(14) == "0" ? kGraphicsPlain : kGraphicsAnsi;
  door.caller.localMode = lines.Line(15) == "0";
  // Seconds left, such as "  2879.50": the whole seconds, as 16 bits. A
  // negative count is time already used up, not some 18 hours: no minutes.
  std::string_view seconds = lines.Line(16);
  seconds = seconds.substr(0, seconds.find('.'));
  const std::int32_t read_seconds = ReadNumber(seconds);
  auto whole_seconds = static_cast<std::uint16_t>(read_seconds < 0 ? 0 : read_seconds);
  door.caller.minutesAllowed = static_cast<std::int16_t>(whole_seconds / 60);
  door.caller.baudRate = Speed(lines.Line(20));
  door.caller.comPort = Port(lines.Line(21));
  door.config.bbsName = lines.Line(22);
  SplitName(lines.Line(23), &door.config.sysopFirstName, &door.config.sysopLastName);
}

void ReadDoorSys() {
  DropLines lines("DOOR.SYS", 20, "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS");
  // Line 1, such as "COM2:": the port number between "COM" and the colon.
  std::string port = lines.Line(1).size() > 3 ? lines.Line(1).substr(3) : std::string();
  if (std::size_t colon = port.find(':'); colon != std::string::npos) port.erase(colon, 1);
  door.caller.comPort = Port(port);
  door.caller.localMode = door.caller.comPort == 0;
  door.caller.baudRate = Speed(lines.Line(5));
  SplitName(UpCaseStr(lines.Line(10)), &door.caller.userFirstName, &door.caller.userLastName);
  door.caller.securityLevel = Security(lines.Line(15));
  door.caller.minutesAllowed = Minutes(lines.Line(19));
  const std::string& graphics = lines.Line(20);
  door.caller.graphicsLevel = graphics == "GR"    ? kGraphicsAnsi
                              : graphics == "RIP" ? kGraphicsRip
                                                  : kGraphicsPlain;
}

void ReadSfDoors() {
  DropLines lines("SFDOORS.DAT", 11, "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT");
  SplitName(UpCaseStr(lines.Line(2)), &door.caller.userFirstName, &door.caller.userLastName);
  door.caller.baudRate = Speed(lines.Line(5));
  door.caller.localMode = door.caller.baudRate == 0;
  // The port line comes second and decides.
  door.caller.comPort = Port(lines.Line(6));
  door.caller.localMode = door.caller.comPort == 0;
  door.caller.minutesAllowed = Minutes(lines.Line(7));
  door.caller.graphicsLevel = UpCaseStr(lines.Line(10)) == "TRUE" ? kGraphicsAnsi : kGraphicsPlain;
  door.caller.securityLevel = Security(lines.Line(11));
}

void ReadJumper() {
  door.caller.localMode = false;
  door.caller.securityLevel = 0;
  DropLines lines("JUMPER.DAT", 16, "Opening JUMPER.DAT", "Cannot open JUMPER.DAT");
  door.caller.userFirstName = lines.Line(5);
  door.caller.userLastName = lines.Line(6);
  door.caller.minutesAllowed = Minutes(lines.Line(8));
  door.caller.comPort = Port(lines.Line(9));
  if (door.caller.comPort == 0) door.caller.localMode = true;
  door.caller.baudRate = Speed(lines.Line(10));
  if (door.caller.baudRate == 0) door.caller.localMode = true;
  door.caller.graphicsLevel = kGraphicsPlain;
  if (lines.Line(15) == "TRUE" && lines.Line(16) == "FALSE")
    door.caller.graphicsLevel = kGraphicsIbm;
  if (lines.Line(16) == "TRUE") door.caller.graphicsLevel = kGraphicsAnsi;
}

void ReadTriBbs() {
  door.caller.localMode = false;
  door.caller.securityLevel = 0;
  DropLines lines("TRIBBS.SYS", 14, "Opening TRIBBS.SYS", "Cannot open TRIBBS.SYS");
  SplitName(UpCaseStr(lines.Line(2)), &door.caller.userFirstName, &door.caller.userLastName);
  door.caller.graphicsLevel = lines.Line(6) == "Y" ? kGraphicsAnsi : kGraphicsPlain;
  door.caller.minutesAllowed = Minutes(lines.Line(7));
  door.caller.nodeNumber = static_cast<std::uint8_t>(ReadNumber(lines.Line(11)));
  door.caller.comPort = Port(lines.Line(12));
  if (door.caller.comPort == 0) door.caller.localMode = true;
  door.caller.baudRate = Speed(lines.Line(13));
  if (door.caller.baudRate == 0) door.caller.localMode = true;
  // The locked port speed is the speed the port runs at.
  door.caller.baudRate = Speed(lines.Line(14));
  door.caller.lockBaud = door.caller.baudRate;
  if (door.caller.baudRate == 0) door.caller.localMode = true;
}

}  // namespace qb
