// The link's topics on the broker, under the network's prefix:
//   <net>/boards/<id>/lines            a board's lines (QoS 1)
//   <net>/boards/<id>/who              its players in the bar (retained; the
//                                      last will empties it)
//   <net>/whisper/<target>/<from>      a whisper to a player of board target
// The sending board is the one the topic names; a broker ACL can so let each
// board publish only under its own id.
#pragma once

#include <string>
#include <string_view>

namespace barlink {

enum class TopicKind { kLines, kWho, kWhisper, kOther };

struct TopicOf {
  TopicKind kind = TopicKind::kOther;
  std::string sender;  // the sending board's id, as the topic gives it
};

class Topics {
 public:
  Topics(std::string_view network, std::string_view board_id);

  std::string Lines(std::string_view board) const;
  std::string Who(std::string_view board) const;
  std::string Whisper(std::string_view target_board, std::string_view from_board) const;

  // What the link subscribes to: every board's lines and rosters, and the
  // whispers to this board.
  std::string AllLines() const;
  std::string AllWho() const;
  std::string OwnWhispers() const;

  // The kind and the sender of a topic the link receives. A topic outside
  // these forms, with a level too many, or a whisper to another board, is
  // kOther. The sender is not yet checked (see ValidBoardId).
  TopicOf Parse(std::string_view topic) const;

 private:
  std::string network_;
  std::string board_;
};

}  // namespace barlink
