// The line-oriented drop files other than DORINFO: INFO.BBS, CHAIN.TXT,
// DOOR.SYS, SFDOORS.DAT, JUMPER.DAT and TRIBBS.SYS. Each is read once from
// its first line to the last one it uses; lines it does not list are read
// and ignored. Word comparisons are exact unless the line is upper-cased.
#include <string>
#include <string_view>

#include "common/strings.h"
#include "door/startup/door_session.h"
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
  SplitName(name, &door.userFirstName, &door.userLastName, true);
  door.baudRate = Speed(lines.Line(2));
  door.comPort = Port(lines.Line(3));
  door.securityLevel = Security(lines.Line(4));
  door.localMode = UpCaseStr(lines.Line(5)) == "TRUE";
  door.minutesAllowed = Minutes(lines.Line(7));
  door.graphicsLevel = lines.Line(8) == "TRUE" ? kGraphicsAnsi : kGraphicsPlain;
}

void ReadChainTxt() {
  DropLines lines("chain.txt", 23, "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"");
  SplitName(lines.Line(2), &door.userFirstName, &door.userLastName);
  door.securityLevel = Security(lines.Line(11));
  door.graphicsLevel = lines.Line(14) == "0" ? kGraphicsPlain : kGraphicsAnsi;
  door.localMode = lines.Line(15) == "0";
  // Seconds left, such as "  2879.50": the whole seconds, as 16 bits. A
  // negative count is time already used up, not some 18 hours: no minutes.
  std::string_view seconds = lines.Line(16);
  seconds = seconds.substr(0, seconds.find('.'));
  const std::int32_t read_seconds = ReadNumber(seconds);
  auto whole_seconds = static_cast<std::uint16_t>(read_seconds < 0 ? 0 : read_seconds);
  door.minutesAllowed = static_cast<std::int16_t>(whole_seconds / 60);
  door.baudRate = Speed(lines.Line(20));
  door.comPort = Port(lines.Line(21));
  door.bbsName = lines.Line(22);
  SplitName(lines.Line(23), &door.sysopFirstName, &door.sysopLastName);
}

void ReadDoorSys() {
  DropLines lines("DOOR.SYS", 20, "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS");
  // Line 1, such as "COM2:": the port number between "COM" and the colon.
  std::string port = lines.Line(1).size() > 3 ? lines.Line(1).substr(3) : std::string();
  if (std::size_t colon = port.find(':'); colon != std::string::npos) port.erase(colon, 1);
  door.comPort = Port(port);
  door.localMode = door.comPort == 0;
  door.baudRate = Speed(lines.Line(5));
  SplitName(UpCaseStr(lines.Line(10)), &door.userFirstName, &door.userLastName);
  door.securityLevel = Security(lines.Line(15));
  door.minutesAllowed = Minutes(lines.Line(19));
  const std::string& graphics = lines.Line(20);
  door.graphicsLevel = graphics == "GR"    ? kGraphicsAnsi
                       : graphics == "RIP" ? kGraphicsRip
                                           : kGraphicsPlain;
}

void ReadSfDoors() {
  DropLines lines("SFDOORS.DAT", 11, "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT");
  SplitName(UpCaseStr(lines.Line(2)), &door.userFirstName, &door.userLastName);
  door.baudRate = Speed(lines.Line(5));
  door.localMode = door.baudRate == 0;
  // The port line comes second and decides.
  door.comPort = Port(lines.Line(6));
  door.localMode = door.comPort == 0;
  door.minutesAllowed = Minutes(lines.Line(7));
  door.graphicsLevel = UpCaseStr(lines.Line(10)) == "TRUE" ? kGraphicsAnsi : kGraphicsPlain;
  door.securityLevel = Security(lines.Line(11));
}

void ReadJumper() {
  door.localMode = false;
  door.securityLevel = 0;
  DropLines lines("JUMPER.DAT", 16, "Opening JUMPER.DAT", "Cannot open JUMPER.DAT");
  door.userFirstName = lines.Line(5);
  door.userLastName = lines.Line(6);
  door.minutesAllowed = Minutes(lines.Line(8));
  door.comPort = Port(lines.Line(9));
  if (door.comPort == 0) door.localMode = true;
  door.baudRate = Speed(lines.Line(10));
  if (door.baudRate == 0) door.localMode = true;
  door.graphicsLevel = kGraphicsPlain;
  if (lines.Line(15) == "TRUE" && lines.Line(16) == "FALSE") door.graphicsLevel = kGraphicsIbm;
  if (lines.Line(16) == "TRUE") door.graphicsLevel = kGraphicsAnsi;
}

void ReadTriBbs() {
  door.localMode = false;
  door.securityLevel = 0;
  DropLines lines("TRIBBS.SYS", 14, "Opening TRIBBS.SYS", "Cannot open TRIBBS.SYS");
  SplitName(UpCaseStr(lines.Line(2)), &door.userFirstName, &door.userLastName);
  door.graphicsLevel = lines.Line(6) == "Y" ? kGraphicsAnsi : kGraphicsPlain;
  door.minutesAllowed = Minutes(lines.Line(7));
  door.nodeNumber = static_cast<std::uint8_t>(ReadNumber(lines.Line(11)));
  door.comPort = Port(lines.Line(12));
  if (door.comPort == 0) door.localMode = true;
  door.baudRate = Speed(lines.Line(13));
  if (door.baudRate == 0) door.localMode = true;
  // The locked port speed is the speed the port runs at.
  door.baudRate = Speed(lines.Line(14));
  door.lockBaud = door.baudRate;
  if (door.baudRate == 0) door.localMode = true;
}

}  // namespace qb
