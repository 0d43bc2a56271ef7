// The node control file NODE1.DAT: LORD's own keywords and the door's. A bad
// BBSTYPE or STATUS value ends the program with the start-up error, which
// is a defined end; anything else must read through to the last line.
#include <cstdlib>

#include "door/session/door_session.h"
#include "door/startup/control_file.h"
#include "fuzz/fuzz_support.h"

namespace {

void ReadNode1() { qb::ReadControlFile("NODE1.DAT"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::fuzz::Put("NODE1.DAT", qb::fuzz::AsText(data, size));
  int code = -1;
  if (!qb::fuzz::RunUntilEnd(ReadNode1, &code) && code != 0) std::abort();
  if (qb::door.config.dropFileType > qb::kDropLastType) std::abort();
  return 0;
}
