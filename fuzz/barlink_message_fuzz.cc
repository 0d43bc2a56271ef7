// A message from the broker as the link takes it: any payload on any of the
// topics it subscribes to. Whatever is let in must have passed the rules of
// the shared files: no control character, the bar's lengths, a valid board;
// and what a node is given of it is read whole, with no code in its text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "barlink/delivery.h"
#include "barlink/inbound.h"
#include "barlink/link_config.h"
#include "barlink/remote_text.h"
#include "barlink/wire_format.h"
#include "common/colour_codes.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

void RequireSafe(std::string_view text, std::size_t max) {
  Require(text.size() <= max);
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    Require(byte >= 32 && byte != 127 && byte != 255);
  }
}

// Each line a node reads whole; after the last code of its head (the text's
// colour) no code, and the texts of the lines are the remote text.
void RequireDisplayed(const std::string& display, const std::string& text) {
  std::string texts;
  for (std::size_t from = 0;;) {
    const std::size_t end = display.find("\r\n", from);
    const std::string line = display.substr(from, end == std::string::npos ? end : end - from);
    Require(line.size() <= 255);
    const std::size_t head = line.find("`7") + 2;
    Require(head >= 2);
    int codes = 0;
    qb::ScanBackTickCodes(
        std::string_view(line).substr(head), [](std::string_view) {}, [&](int) { ++codes; });
    Require(codes == 0);
    texts += line.substr(head);
    if (end == std::string::npos) break;
    from = end + 2;
  }
  Require(texts == text || text.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the topic; the rest is the payload.
  if (size == 0) return 0;
  static const barlink::Topics topics("net", "inn");
  static barlink::InboundFilter filter(topics, "inn", 300, 1000000, 1000000);
  constexpr const char* kTopics[] = {"net/boards/dragon/lines", "net/boards/dragon/who",
                                     "net/whisper/inn/dragon", "net/boards/inn/lines"};
  const std::string topic = kTopics[data[0] % 4];
  const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);

  const barlink::Decoded<barlink::RosterMessage> roster = barlink::DecodeRoster(payload);
  if (roster.message) {
    Require(barlink::ValidBoardId(roster.message->board));
    RequireSafe(roster.message->boardName, barlink::kMaxName);
    Require(roster.message->players.size() <= barlink::kMaxPlayers);
    for (const std::string& player : roster.message->players)
      RequireSafe(player, barlink::kMaxName);
  }
  const barlink::Inbound in = filter.Take(topic, payload, 1767000000, 0);
  if (in.kind == barlink::Inbound::Kind::kLine) {
    Require(in.line.board == "dragon");
    RequireSafe(in.line.boardName, barlink::kMaxName);
    RequireSafe(in.line.name, barlink::kMaxName);
    RequireSafe(in.line.text, barlink::kMaxText);
    RequireSafe(in.line.target, barlink::kMaxName);
    Require(!in.line.name.empty());
    // What a link encodes, a link decodes the same.
    const auto again = barlink::DecodeLine(barlink::EncodeLine(in.line));
    Require(again.message && again.message->text == in.line.text &&
            again.message->name == in.line.name);
    RequireDisplayed(barlink::DisplayLine(in.line), barlink::RemoteText(in.line.text));
  }
  return 0;
}
