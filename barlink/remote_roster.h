// The other boards' players in their bars, as their retained rosters tell,
// and the file BARLINK.WHO that the nodes read: one line per remote player,
// "shown board name TAB player name TAB board id", sorted by board name,
// then player name. The shown names are the pinned ones (known_boards.h),
// so each names one board.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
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
  // The board is gone (its roster was cleared, by its last will or its stop).
  void Clear(std::string_view board);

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
  };
  std::map<std::string, Board, std::less<>> boards_;
};

}  // namespace barlink
