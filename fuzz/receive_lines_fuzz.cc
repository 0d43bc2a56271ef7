// The node's message file NACT1.DAT, as other nodes (or anything else that
// wrote into the data directory) left it. The lines are shown and the file
// and its lock are gone afterwards.
#include <cstdlib>
#include <filesystem>

#include "bar/bar_state.h"
#include "bar/receive.h"
#include "door/session/door_session.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::door.caller.localMode = true;
  qb::door.config.statusLineOn = false;
  qb::bar.nodeArgument = "1";
  qb::fuzz::Put("NACT1.DAT", qb::fuzz::AsText(data, size));
  if (!qb::fuzz::RunUntilEnd([] { qb::ReceiveLines(); })) std::abort();
  const std::string dir = qb::fuzz::HostDir() + "/";
  if (std::filesystem::exists(dir + "NACT1.DAT") || std::filesystem::exists(dir + "NACT1.DAX")) {
    std::abort();
  }
  return 0;
}
