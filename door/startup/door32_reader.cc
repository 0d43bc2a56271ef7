// DOOR32.SYS, the drop file of the BBSes that hand a door the caller's
// connection itself: eleven lines, the first two telling how the caller is
// reached (local, a COM port, or the descriptor of a socket). BBSes on Linux
// write it as door32.sys, with LF line ends; the case-blind lookup and the
// line reading take either.
#include <array>
#include <string>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/drop_readers.h"
#include "door/startup/split_name.h"

namespace qb {
namespace {

// Line 1.
enum CommType : std::int32_t { kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2 };

struct Emulation {
  std::int32_t code;
  std::uint8_t graphics;
};
// Line 10. AVATAR and MaxGfx terminals take the ANSI colour sequences, the
// door's own; any other code is plain text.
constexpr auto kEmulations = std::to_array<Emulation>({
    {0, kGraphicsPlain},
    {1, kGraphicsAnsi},
    {2, kGraphicsAnsi},
    {3, kGraphicsRip},
    {4, kGraphicsAnsi},
});

std::uint8_t GraphicsOf(std::int32_t emulation) {
  for (const Emulation& e : kEmulations) {
    if (e.code == emulation) return e.graphics;
  }
  return kGraphicsPlain;
}

}  // namespace

CallerInfo ReadDoor32(CallerInfo caller) {
  DropLines lines("DOOR32.SYS", 11, "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS");
  const std::int32_t comm_type = ReadNumber(lines.Line(1));
  const std::int32_t handle = ReadNumber(lines.Line(2));
  caller.line = CallerLine::kSerial;
  caller.socketHandle = -1;
  switch (comm_type) {
    case kCommSerial:
      caller.comPort = static_cast<std::uint8_t>(handle);
      caller.localMode = caller.comPort == 0;
      break;
    case kCommTelnet:
      // The descriptor is checked when the link opens, not here.
      caller.line = CallerLine::kSocket;
      caller.socketHandle = handle;
      caller.comPort = 0;
      caller.localMode = false;
      break;
    default:  // 0, and a type the format does not know: nobody on a line
      caller.localMode = true;
      break;
  }
  caller.baudRate = static_cast<std::uint32_t>(ReadNumber(lines.Line(3)));
  // Line 4 names the BBS program, not the BBS; line 5 is the BBS's own
  // record number of the caller. The door needs neither.
  // The real name, else the alias.
  const std::string& name = lines.Line(6).empty() ? lines.Line(7) : lines.Line(6);
  SplitName(UpCaseStr(name), &caller.userFirstName, &caller.userLastName);
  caller.securityLevel = static_cast<std::uint16_t>(ReadNumber(lines.Line(8)));
  caller.minutesAllowed = StoredMinutes(ReadNumber(lines.Line(9)));
  caller.graphicsLevel = GraphicsOf(ReadNumber(lines.Line(10)));
  // Node 0 is no node (a short file): the switch's or the start value stays.
  if (const auto node = static_cast<std::uint8_t>(ReadNumber(lines.Line(11))); node != 0) {
    caller.nodeNumber = node;
  }
  return caller;
}

}  // namespace qb
