// The UTF-8 to code page 437 decoder on whatever a keyboard or a caller's
// terminal sends. Byte 0 chooses where the rest is cut in two; fed whole, in
// two pieces or one byte at a time, the characters must be the same, never
// more than the bytes, and nothing may be pending after the end. Code page
// 437 text encoded as UTF-8 must decode back to itself.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/text/cp437.h"

namespace {

std::string Decode(std::string_view bytes, std::size_t piece) {
  platform::Utf8ToCp437 decoder;
  std::string out;
  qb::fuzz::FeedInPieces(decoder, bytes, piece, out);
  decoder.Finish(out);
  if (decoder.Pending()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes = qb::fuzz::AsText(data + 1, size - 1);
  const std::string whole = Decode(bytes, 0);
  if (whole.size() > bytes.size()) std::abort();
  if (Decode(bytes, 1) != whole) std::abort();
  if (Decode(bytes, data[0] % 7 + 2) != whole) std::abort();
  if (Decode(platform::Cp437ToUtf8(bytes), 0) != bytes) std::abort();
  return 0;
}
