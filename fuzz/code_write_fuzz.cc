// The door's back-tick scan in local mode, and the code stripping the bar
// uses on names: a stripped text holds no back-tick.
#include <cstdlib>

#include "bar/code_write.h"
#include "door/session/door_session.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::door.caller.localMode = true;
  qb::door.config.statusLineOn = false;
  const std::string_view text = qb::fuzz::AsText(data, size);
  qb::CodeWriteLine(text);
  if (qb::StripCodes(text).view().find('`') != std::string_view::npos) std::abort();
  return 0;
}
