// Who of the other boards this board hears at all, decided before anything
// of theirs touches a file: the boards of `boards =` in barlink.conf (all
// when it is not given), less the boards and players of the mute list. The
// first message refused of each board outside the list is logged, each mute
// as it comes and goes, and the first line each mute drops.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "barlink/mute_list.h"

namespace barlink {

class StrangerGate {
 public:
  // accepted: the ids of `boards =`; empty accepts every board.
  explicit StrangerGate(std::vector<std::string> accepted);

  // Reads the mute file again when it changed (its lines, compared), and
  // logs each mute added and lifted: true when the mutes changed, so that
  // the roster is written anew.
  bool Reload();
  // Takes the mute file's lines, as Reload does after reading it.
  bool SetMutes(const std::vector<std::string>& lines);

  // Whether anything of the board comes in: a board of `boards =`. A
  // muted board's roster is still kept, unlisted, so that it is current
  // when the mute is lifted.
  bool Admits(std::string_view board);
  // Whether a line or whisper of the player comes in: neither he nor his
  // board is muted.
  bool Hears(std::string_view board, std::string_view name);
  // Whether the player stands in the roster the nodes read: likewise.
  bool Lists(std::string_view board, std::string_view name) const;

 private:
  std::set<std::string, std::less<>> accepted_;
  MuteList mutes_;
  std::optional<std::vector<std::string>> lines_;   // the mute file as last read
  std::string readError_;                           // the last one logged
  std::set<std::string, std::less<>> refusedTold_;  // boards outside the list, told
  std::set<Mute> droppedTold_;                      // mutes whose first drop was told
};

}  // namespace barlink
