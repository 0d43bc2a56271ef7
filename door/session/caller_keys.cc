// The caller's bytes through the local key decoder, with what differs for a
// remote terminal: extended keys and zero bytes are dropped, CR NUL and
// CR LF are one Enter, and a partial sequence cut short by the pause is
// dropped rather than typed.
#include "door/session/caller_keys.h"

namespace qb {

void CallerKeys::Decoded(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    // An extended key (0 and its scan code) is no key of the caller's; the
    // zero byte itself arrives as the extended key Ctrl-@.
    if (out[i] == '\0') {
      ++i;
      continue;
    }
    keys_ += out[i];
  }
}

void CallerKeys::Feed(char byte, std::int64_t now_ms) {
  const bool after_cr = after_cr_;
  after_cr_ = byte == '\r';
  if (after_cr && (byte == '\n' || byte == '\0')) return;
  std::string out;
  decoder_.Feed(std::string_view(&byte, 1), out);
  Decoded(out);
  last_byte_ms_ = now_ms;
}

void CallerKeys::Poll(std::int64_t now_ms) {
  if (!decoder_.Holding() || now_ms - last_byte_ms_ < kEscapeWaitMs) return;
  std::string out;
  decoder_.Timeout(out);
  // A lone ESC comes out as itself; ESC and more is a sequence the pause
  // cut short.
  if (out == "\x1b") keys_ += out;
}

char CallerKeys::Take() {
  if (keys_.empty()) return '\0';
  const char key = keys_.front();
  keys_.erase(0, 1);
  return key;
}

}  // namespace qb
