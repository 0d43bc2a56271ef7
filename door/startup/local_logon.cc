// The local logon screen is drawn with the code page 437 box characters and
// read with the console's own line input; the caller's side plays no part.
#include "door/startup/local_logon.h"

#include <string>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/split_name.h"
#include "platform/console/console.h"
#include "platform/process/program_arguments.h"

namespace qb {
namespace {

constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9',
               kHorizontal = '\xC4', kVertical = '\xB3';
// The title row must fill this width too: 10 blanks, the 11 characters of "Local Logon" and 10
// blanks make 31. A new title needs new padding, or the right border shifts.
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
  // The sysop's name comes from door.config, which must be filled in before this prompt is shown.
  con::WriteLine("Please enter your name below (or leave blank for " + door.config.sysopFirstName +
                 " " + door.config.sysopLastName + "):");
  con::Write(">");
}

}  // namespace

CallerInfo LocalLogon(CallerInfo caller) {
  auto node = ReadNumber(platform::ParamStr(1));
  // Zero or a negative number keeps the node number the caller record came in with.
  if (node > 0) caller.nodeNumber = static_cast<std::uint8_t>(node);
  caller.localMode = true;

  WriteLogonScreen();
  std::string answer;
  platform::console::ReadLine(answer, 255);
  if (answer.empty()) {
    caller.userFirstName = UpCaseStr(door.config.sysopFirstName);
    caller.userLastName = UpCaseStr(door.config.sysopLastName);
  } else {
    SplitName(UpCaseStr(answer), &caller.userFirstName, &caller.userLastName);
  }
  // Reached from both branches: a one-word answer such as "ann" splits into ANN and an empty last
  // name, and the configured sysop may have no last name either. The question is put once, so an
  // empty reply leaves the last name empty.
  if (caller.userLastName.empty()) {
    platform::console::WriteLine("Please enter your last name:");
    platform::console::Write(">");
    std::string last;
    platform::console::ReadLine(last, 255);
    caller.userLastName = UpCaseStr(last);
  }

  // No drop file supplies these values here, so they are fixed for every local logon.
  caller.graphicsLevel = kGraphicsAnsi;
  caller.minutesAllowed = 120;
  caller.securityLevel = 255;
  return caller;
}

// Unlike LocalLogon, this leaves securityLevel and nodeNumber as they were passed in.
CallerInfo MaintenanceLogon(CallerInfo caller) {
  caller.localMode = true;
  caller.userFirstName = "SYSTEM";
  caller.userLastName = "MAINTENANCE";
  caller.minutesAllowed = 120;
  caller.graphicsLevel = kGraphicsAnsi;
  return caller;
}

}  // namespace qb
