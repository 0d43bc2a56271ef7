// The telnet decoder on whatever a caller's client sends. Byte 0: its top
// bit makes the door open with its offers first, the rest chooses where the
// bytes are cut. Cut anywhere, the data, the answers, the window size and
// every option's state must be what the whole bytes give; no more data comes
// out than went in, and no answer is longer than the command it answers
// (each is one IAC, a verb and an option): what the decoder keeps and
// sends stays bounded by what came in.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "door/telnet/telnet_protocol.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Decoded {
  std::string data;
  std::string replies;
};

// Feeds the bytes in pieces of `piece` bytes (0: all at once).
Decoded Decode(qb::TelnetProtocol& telnet, std::string_view bytes, std::size_t piece) {
  Decoded out;
  while (!bytes.empty()) {
    const std::size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size());
    telnet.Receive(bytes.substr(0, n), out.data, out.replies);
    bytes.remove_prefix(n);
  }
  return out;
}

bool SameState(const qb::TelnetProtocol& a, const qb::TelnetProtocol& b) {
  if (a.window().columns != b.window().columns || a.window().rows != b.window().rows) return false;
  for (int option = 0; option < 256; ++option) {
    const auto o = static_cast<std::uint8_t>(option);
    if (a.LocalSide(o) != b.LocalSide(o) || a.RemoteEnabled(o) != b.RemoteEnabled(o)) return false;
  }
  return true;
}

// Answers are whole IAC verb option triples, the verb one of the four.
bool WellFormedAnswers(std::string_view replies) {
  if (replies.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    const auto verb = static_cast<std::uint8_t>(replies[i + 1]);
    if (static_cast<std::uint8_t>(replies[i]) != qb::telnet::kIac || verb < qb::telnet::kWill ||
        verb > qb::telnet::kDont) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool offers = (data[0] & 0x80) != 0;
  const std::size_t piece = (data[0] & 0x7F) % 13 + 1;
  const std::string_view bytes = qb::fuzz::AsText(data + 1, size - 1);

  qb::TelnetProtocol whole;
  qb::TelnetProtocol cut;
  qb::TelnetProtocol bytewise;
  if (offers) {
    whole.Start();
    cut.Start();
    bytewise.Start();
  }
  const Decoded at_once = Decode(whole, bytes, 0);
  const Decoded in_pieces = Decode(cut, bytes, piece);
  const Decoded by_byte = Decode(bytewise, bytes, 1);
  if (in_pieces.data != at_once.data || in_pieces.replies != at_once.replies) std::abort();
  if (by_byte.data != at_once.data || by_byte.replies != at_once.replies) std::abort();
  if (!SameState(whole, cut) || !SameState(whole, bytewise)) std::abort();
  if (at_once.data.size() > bytes.size() || at_once.replies.size() > bytes.size()) std::abort();
  if (!WellFormedAnswers(at_once.replies)) std::abort();
  if (whole.window().columns < 0 || whole.window().columns > 65535 || whole.window().rows < 0 ||
      whole.window().rows > 65535) {
    std::abort();
  }

  return 0;
}
