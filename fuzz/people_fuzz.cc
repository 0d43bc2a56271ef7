// The list of people in the bar: location files OUT.<p> and the records of
// PLAYER.DAT (236 bytes each, the name as a length byte and its characters).
// The input: byte 0 the player whose location file is fuzzed, byte 1 the
// node's own player number (its top bit: the info file was read), bytes 2-3
// the length of that location file's text, then the text, then the whole of
// PLAYER.DAT. A second player, one past the first, is always in the bar, so
// that records are read whatever the fuzzed location says. A PLAYER.DAT too
// short for a record is a run-time error (a defined end); a crash is not.
#include <algorithm>
#include <string>

#include "bar/bar.h"
#include "bar/bar_state.h"
#include "door/session/door_session.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::door.caller.localMode = true;
  qb::door.config.statusLineOn = false;
  const int fuzzed = data[0] % qb::kPresenceNodes;
  const int other = (fuzzed + 1) % qb::kPresenceNodes;
  qb::bar.playerNumber = static_cast<std::uint8_t>(data[1] & 0x7F);
  qb::bar.nodeInfoRead = (data[1] & 0x80) != 0;
  const std::size_t location_size = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
  const std::string_view rest = qb::fuzz::AsText(data + 4, size - 4);
  qb::fuzz::Put("OUT." + std::to_string(other), std::string(qb::kBarTitle) + "\r\n");
  qb::fuzz::Put("OUT." + std::to_string(fuzzed), rest.substr(0, location_size));
  qb::fuzz::Put("PLAYER.DAT", rest.substr(location_size));
  qb::fuzz::RunUntilEnd(qb::ListPeople);
  return 0;
}
