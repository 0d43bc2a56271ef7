// The local console's back-tick and pipe scans on the screen model. Byte 0
// chooses the writer (back-tick, back-tick with a line end, pipe, centred);
// the rest is the text. The cursor must stay inside the window.
#include <cstdlib>

#include "config/con_write.h"
#include "fuzz/fuzz_support.h"
#include "platform/console/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  const std::string_view text = qb::fuzz::AsText(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      qb::ConWrite(text);
      break;
    case 1:
      qb::ConWriteLine(text);
      break;
    case 2:
      qb::ConWritePipe(text);
      break;
    default:
      if (qb::CenterText(text).size() != 80) std::abort();
      break;
  }
  namespace con = platform::console;
  if (con::WhereX() < 1 || con::WhereX() > 80 || con::WhereY() < 1 || con::WhereY() > 25) {
    std::abort();
  }
  return 0;
}
