// The caller's key decoder on whatever a remote terminal sends. Byte 0 sets
// the pause between bytes; fed with that pause or all at once, no key may be
// a zero byte, and after a long pause nothing may be held.
#include <cstdlib>
#include <string>

#include "door/session/caller_keys.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string Decode(std::string_view bytes, std::int64_t pause_ms) {
  qb::CallerKeys keys;
  std::string out;
  std::int64_t now = 0;
  for (const char byte : bytes) {
    keys.Feed(byte, now);
    now += pause_ms;
    keys.Poll(now);
    while (keys.Ready()) out += keys.Take();
  }
  keys.Poll(now + qb::CallerKeys::kEscapeWaitMs);
  while (keys.Ready()) out += keys.Take();
  if (keys.Holding()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes = qb::fuzz::AsText(data + 1, size - 1);
  for (const std::string& keys : {Decode(bytes, 0), Decode(bytes, data[0] % 80)}) {
    if (keys.find('\0') != std::string::npos) std::abort();
    if (keys.size() > bytes.size()) std::abort();
  }
  return 0;
}
