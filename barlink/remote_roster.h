// The other boards' players in their bars, as their retained rosters tell,
// and the file BARLINK.WHO that the nodes read: one line per remote player,
// "board name TAB player name", sorted by board name, then player name.
#pragma once

#include <cstddef>
#include <cstdint>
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

  // Replaces the board's list (an empty list keeps the board known, with
  // nobody in its bar). False when the roster was refused.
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

  // The id of the board whose name the whisperer gave, without regard to
  // letter case; empty when no board has it.
  std::string BoardIdByName(std::string_view board_name) const;

  // The lines of BARLINK.WHO (without their ends), in order.
  std::vector<std::string> FileLines() const;

 private:
  struct Board {
    std::string name;
    std::vector<std::string> players;
    std::optional<std::int64_t> goneMs;  // its roster was cleared then
  };
  std::map<std::string, Board, std::less<>> boards_;
};

}  // namespace barlink
