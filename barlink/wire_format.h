// The messages between links on the broker: small JSON objects in UTF-8,
// version 1, each line with a unique id.
//
//   line:   {"v":1,"id":"…","board":"dragon","board_name":"Dragon's Lair",
//            "kind":"chat"|"action"|"entered"|"left"|"whisper",
//            "time":1767000000,"name":"Mara","text":"hi","target":"Bob"}
//   roster: {"v":1,"board":"dragon","board_name":"Dragon's Lair",
//            "players":["Mara","Bob"]}
//
// "target" (the player of the receiving board) is in whispers only; "text"
// is empty for entered and left. The decoders take what any stranger may
// send: a payload that is not such an object is refused with the reason, and
// what they hand back has passed the rules of remote_text.h (code page 437,
// filtered, cut), so nothing decoded needs checking again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barlink {

inline constexpr int kWireVersion = 1;
// Larger payloads are refused before they are parsed.
inline constexpr std::size_t kMaxPayload = 8192;
// A board's roster lists at most this many players (a LORD board has 150
// nodes at most).
inline constexpr std::size_t kMaxPlayers = 150;

enum class LineKind { kChat, kAction, kEntered, kLeft, kWhisper };

// Texts in code page 437.
struct LineMessage {
  std::string id;
  std::string board;      // the sending board's id
  std::string boardName;  // as its players see it
  LineKind kind = LineKind::kChat;
  std::int64_t time = 0;  // the sender's clock, Unix seconds
  std::string name;
  std::string text;
  std::string target;  // whispers only
};

struct RosterMessage {
  std::string board;
  std::string boardName;
  std::vector<std::string> players;
};

template <typename Message>
struct Decoded {
  std::optional<Message> message;
  std::string why;  // when refused
};

std::string EncodeLine(const LineMessage& message);
std::string EncodeRoster(const RosterMessage& message);
Decoded<LineMessage> DecodeLine(std::string_view payload);
Decoded<RosterMessage> DecodeRoster(std::string_view payload);

// The ids of one run of the link: the board's id, a random number drawn at
// start and a count, so that no two runs nor boards share one.
class MessageIds {
 public:
  explicit MessageIds(std::string_view board_id);
  std::string Next();

 private:
  std::string prefix_;
  std::uint64_t count_ = 0;
};

}  // namespace barlink
