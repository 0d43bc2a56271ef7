// The key decoder on whatever a terminal sends. Byte 0 chooses where the
// rest is cut in two; fed in two pieces or one byte at a time, the keys
// must be the same, every extended key must be a 0 and a scan code, and
// after the time-out nothing may be held.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/console/key_decoder.h"

namespace {

std::string Decode(std::string_view bytes, std::size_t piece) {
  platform::KeyDecoder decoder;
  std::string out;
  qb::fuzz::FeedInPieces(decoder, bytes, piece, out);
  decoder.Timeout(out);
  if (decoder.Holding()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes = qb::fuzz::AsText(data + 1, size - 1);
  const std::string whole = Decode(bytes, 0);
  if (Decode(bytes, 1) != whole) std::abort();
  if (Decode(bytes, data[0] % 7 + 2) != whole) std::abort();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] != '\0') continue;
    if (i + 1 == whole.size() || whole[i + 1] == '\0') std::abort();
    ++i;
  }
  return 0;
}
