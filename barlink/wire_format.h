// The messages between links on the broker: small JSON objects in UTF-8,
// version 1, each line with a unique id.
//
//   line:   {"v":1,"id":"dragon-5f3a…-L42","board":"dragon",
//            "board_name":"Dragon's Lair",
//            "kind":"chat"|"action"|"entered"|"left"|"whisper",
//            "time":1767000000,"name":"Mara","text":"hi","target":"Bob",
//            "epoch":"5f3a…","seq":42,"sent":1767000000123}
//   roster: {"v":1,"board":"dragon","board_name":"Dragon's Lair",
//            "players":["Mara","Bob"]}
//
// "target" (the player of the receiving board) is in whispers only; "text"
// is empty for entered and left. "epoch" and "seq" number the board's lines
// (not its whispers) one by one from its outbox, so a receiver sees a line
// the broker lost as a gap; the epoch changes only when the board's numbers
// start over. "sent" is the sender's clock when it sent the line, in Unix
// milliseconds: the pace a receiver's rate limit measures a backlog by. All
// three are optional (a link of an older build sends none of them). The decoders take what any
// stranger may send: a payload that is not such an object is refused with the reason, and what they
// hand back has passed the rules of remote_text.h (code page 437, filtered, cut), so nothing
// decoded needs checking again.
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
  std::string target;       // whispers only
  std::string epoch;        // with seq: the board's numbering of its lines
  std::int64_t seq = 0;     // 0: not numbered
  std::int64_t sentMs = 0;  // 0: not told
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

}  // namespace barlink
