// A whisper: the line the player typed and the info files of the other
// nodes, whose line 6 holds each player's name with its colour codes. The
// input up to its first line feed is the typed line (given a %WHIS when it
// has none), the rest is Info.2. The whisper goes to node 2's message file,
// or the player is told that nobody of that name is in the bar.
#include <string>

#include "bar/bar_state.h"
#include "bar/whisper.h"
#include "door/session/door_session.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::door.caller.localMode = true;
  qb::door.config.statusLineOn = false;
  qb::door.caller.userFirstName = "Mara";
  const std::string_view input = qb::fuzz::AsText(data, size);
  const std::size_t end = std::min(input.find('\n'), input.size());
  std::string typed(input.substr(0, end));
  if (qb::Text<>(typed).Pos("%WHIS") == 0) typed = "%WHIS " + typed;
  qb::bar.typedLine = typed;
  qb::bar.nodeArgument = "1";
  qb::fuzz::Put("Info.2", input.substr(std::min(end + 1, input.size())));
  qb::fuzz::RunUntilEnd(qb::Whisper);
  return 0;
}
