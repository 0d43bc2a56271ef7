// The other boards' players in their bars, as their retained rosters tell,
// and the file BARLINK.WHO that the nodes read: one line per remote player,
// "board name TAB player name", sorted by board name, then player name.
#pragma once

#include <cstddef>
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

  // Replaces the board's list (an empty list keeps the board known, with
  // nobody in its bar). False when the roster was refused.
  bool Set(const RosterMessage& roster);
  // The board is gone (its roster was cleared, by its last will or its stop).
  void Clear(std::string_view board);

  // The id of the board whose name the whisperer gave, without regard to
  // letter case; empty when no board has it.
  std::string BoardIdByName(std::string_view board_name) const;

  // The lines of BARLINK.WHO (without their ends), in order.
  std::vector<std::string> FileLines() const;

 private:
  struct Board {
    std::string name;
    std::vector<std::string> players;
  };
  std::map<std::string, Board, std::less<>> boards_;
};

}  // namespace barlink
