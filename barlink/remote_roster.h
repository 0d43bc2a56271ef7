// The other boards' players in their bars, as their retained rosters tell,
// and the file BARLINK.WHO that the nodes read: one line per remote player,
// "shown board name TAB player name TAB board id", sorted by board name,
// then player name. The shown names are the pinned ones (known_boards.h),
// so each names one board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barlink/wire_format.h"

namespace barlink {

class RemoteRoster {
 public:
  // At most this many remote boards are kept; a roster of one more is
  // refused (false), so made-up boards cannot grow the list without end.
  static constexpr std::size_t kMaxBoards = 256;

  // Whether a board's player is listed (not muted).
  using Listed = std::function<bool(std::string_view board, std::string_view player)>;

  // Replaces the board's list (an empty list keeps the board known, with
  // nobody in its bar); roster.boardName is the name the board is shown
  // with. False when the roster was refused.
  bool Set(const RosterMessage& roster);
  // The board is gone at once.
  void Clear(std::string_view board);
  // The board's roster was cleared (by its last will, or its link's stop)
  // at now_ms (a monotonic clock): its players stay listed for kGraceMs, so
  // a link that loses the broker and is back at once flips nobody on the
  // other boards' lists; a roster of the board in that time keeps it.
  static constexpr std::int64_t kGraceMs = 15000;
  void Gone(std::string_view board, std::int64_t now_ms);
  // Forgets the boards gone for kGraceMs by now_ms; true when one went.
  bool Expire(std::int64_t now_ms);
  // A player left the board's bar (his left notice): off the list at once,
  // before his board's next roster tells it. True when he was listed.
  bool Leave(std::string_view board, std::string_view player);

  // The ids of the boards a whisper to player@board goes to, of the listed
  // boards that have the player (letter case aside): those whose id or
  // shown name is the board; else those whose shown name begins with it;
  // every board of hers when board is empty. One id routes the whisper;
  // more, and the link does not guess.
  std::vector<std::string> WhisperBoards(std::string_view player, std::string_view board,
                                         const Listed& listed) const;

  // The lines of BARLINK.WHO (without their ends), in order.
  std::vector<std::string> FileLines(const Listed& listed) const;

 private:
  struct Board {
    std::string name;
    std::vector<std::string> players;
    std::optional<std::int64_t> goneMs;  // its roster was cleared then
  };
  std::map<std::string, Board, std::less<>> boards_;
};

}  // namespace barlink
