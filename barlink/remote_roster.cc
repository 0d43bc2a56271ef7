#include "barlink/remote_roster.h"

#include <algorithm>
#include <tuple>

#include "common/strings.h"

namespace barlink {

bool RemoteRoster::Set(const RosterMessage& roster) {
  if (boards_.find(roster.board) == boards_.end() && boards_.size() >= kMaxBoards) return false;
  Board& board = boards_[roster.board];
  board.name = roster.boardName;
  board.players = roster.players;
  return true;
}

void RemoteRoster::Clear(std::string_view board) {
  const auto it = boards_.find(board);
  if (it != boards_.end()) boards_.erase(it);
}

std::string RemoteRoster::BoardIdByName(std::string_view board_name) const {
  const std::string wanted = qb::UpCaseStr(board_name);
  for (const auto& [id, board] : boards_) {
    if (qb::UpCaseStr(board.name) == wanted) return id;
  }
  return {};
}

std::vector<std::string> RemoteRoster::FileLines() const {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [id, board] : boards_) {
    for (const std::string& player : board.players) entries.emplace_back(board.name, player);
  }
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const auto& [board, player] : entries) lines.push_back(board + "\t" + player);
  return lines;
}

}  // namespace barlink
