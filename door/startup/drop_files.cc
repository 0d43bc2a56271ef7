// ReadDropFile: one table from dropFileType to its reader, then the closing
// steps every caller's session gets (names upper-cased, time cut to the
// sysop's maximum). Types without a reader (2, above kDropLastType) read
// nothing.
#include "door/startup/drop_files.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/drop_readers.h"
#include "door/startup/local_logon.h"

namespace qb {
namespace {

struct DropReader {
  std::uint8_t drop_file_type;
  CallerInfo (*read)(CallerInfo caller);
};

// ReadDorinfo stands here for three types and ReadPcboard15 for two; ReadDorinfo looks at
// door.config.dropFileType again to pick its file name and graphics offset. A type should appear
// once, since the search stops at the first match.
constexpr auto kDropReaders = std::to_array<DropReader>({
    {kDropMaintenance, MaintenanceLogon},
    {kDropLocalLogon, LocalLogon},
    {kDropQuickBbs, ReadDorinfo},
    {kDropPcboard12, ReadPcboard12},
    {kDropChainTxt, ReadChainTxt},
    {kDropPcboard15, ReadPcboard15},
    {kDropRbbs, ReadDorinfo},
    {kDropInfoBbs, ReadInfoBbs},
    {kDropDorinfo1, ReadDorinfo},
    {kDropPcboard14, ReadPcboard15},
    {kDropDoorSys, ReadDoorSys},
    {kDropSfDoors, ReadSfDoors},
    {kDropJumper, ReadJumper},
    {kDropTriBbs, ReadTriBbs},
    {kDropDoor32, ReadDoor32},
});

}  // namespace

CallerInfo ReadDropFile(CallerInfo caller) {
  // Cleared before the search, so a type without a reader leaves a speed of 0 and the other fields
  // as they came in.
  caller.baudRate = 0;
  for (const DropReader& reader : kDropReaders) {
    if (reader.drop_file_type == door.config.dropFileType) {
      caller = reader.read(caller);
      break;
    }
  }
  caller.userFirstName = UpCaseStr(caller.userFirstName);
  caller.userLastName = UpCaseStr(caller.userLastName);
  // A negative allowance stays as it is: the time check then ends the session.
  if (caller.minutesAllowed > static_cast<int>(door.config.maxTime)) {
    caller.minutesAllowed = static_cast<std::int16_t>(door.config.maxTime);
  }
  return caller;
}

// The clamp works on 64 bits before narrowing, so a large number cannot wrap: with maxTime 500,
// 40000 becomes 500, where a bare cast would give -25536 and end the session. Negative values stay
// negative.
std::int16_t StoredMinutes(std::int64_t minutes) {
  const std::int64_t most = std::min<std::int64_t>(door.config.maxTime, INT16_MAX);
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(minutes, INT16_MIN, most));
}

std::string DorinfoFileName(std::uint8_t drop_file_type, std::uint8_t node) {
  std::string c;
  if (drop_file_type == kDropDorinfo1) {
    c = "1";
  } else if (node >= 10 && node <= 35) {
    // Nodes 10 to 35 map to A to Z, so node 12 gives DORINFOC.DEF; others keep their decimal
    // number.
    c = static_cast<char>('A' + (node - 10));
  } else {
    c = DecimalText(node);
  }
  return "DORINFO" + c + ".DEF";
}

}  // namespace qb
