// The local logon screen is drawn with the code page 437 box characters and
// read with the console's own line input; the caller's side plays no part.
#include "door/startup/local_logon.h"

#include <string>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/drop_files.h"
#include "platform/console.h"
#include "platform/exit_chain.h"

namespace qb {
namespace {

constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9',
               kHorizontal = '\xC4', kVertical = '\xB3';
constexpr std::size_t kBoxInnerWidth = 31;

void WriteLogonScreen() {
  namespace con = platform::console;
  std::string rule(kBoxInnerWidth, kHorizontal);
  con::WriteLine();
  con::WriteLine(kTopLeft + rule + kTopRight);
  con::WriteLine(std::string(1, kVertical) + std::string(10, ' ') + "Local Logon" +
                 std::string(10, ' ') + kVertical);
  con::WriteLine(kBottomLeft + rule + kBottomRight);
  con::WriteLine();
  con::WriteLine("Please enter your name below (or leave blank for " + door.config.sysopFirstName +
                 " " + door.config.sysopLastName + "):");
  con::Write(">");
}

}  // namespace

void LocalLogon() {
  auto node = ReadNumber(platform::ParamStr(1));
  if (node > 0) door.caller.nodeNumber = static_cast<std::uint8_t>(node);
  door.caller.localMode = true;

  WriteLogonScreen();
  std::string answer;
  platform::console::ReadLine(answer, 255);
  if (answer.empty()) {
    door.caller.userFirstName = UpCaseStr(door.config.sysopFirstName);
    door.caller.userLastName = UpCaseStr(door.config.sysopLastName);
  } else {
    SplitName(UpCaseStr(answer), &door.caller.userFirstName, &door.caller.userLastName);
  }
  if (door.caller.userLastName.empty()) {
    platform::console::WriteLine("Please enter your last name:");
    platform::console::Write(">");
    std::string last;
    platform::console::ReadLine(last, 255);
    door.caller.userLastName = UpCaseStr(last);
  }

  door.caller.graphicsLevel = kGraphicsAnsi;
  door.caller.minutesAllowed = 120;
  door.caller.securityLevel = 255;
}

void MaintenanceLogon() {
  door.caller.localMode = true;
  door.caller.userFirstName = "SYSTEM";
  door.caller.userLastName = "MAINTENANCE";
  door.caller.minutesAllowed = 120;
  door.caller.graphicsLevel = kGraphicsAnsi;
}

}  // namespace qb
