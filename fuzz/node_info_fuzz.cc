// The node's info file INFO.1 as LORD writes it: the player number, the
// name with its colour codes and the clean-mode line. A file too short for
// its fourteen lines reads empty lines; a failed read is a run-time error.
#include <cstdlib>

#include "bar/bar.h"
#include "door/session/door_session.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::bar.nodeArgument = "1";
  qb::fuzz::Put("info.1", qb::fuzz::AsText(data, size));
  qb::fuzz::RunUntilEnd(qb::ReadNodeInfo);
  if (qb::door.caller.userFirstName.view().find('`') != std::string_view::npos) std::abort();
  return 0;
}
