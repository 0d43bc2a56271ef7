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

std::vector<std::string> RemoteRoster::WhisperBoards(std::string_view player,
                                                     std::string_view board,
                                                     const Listed& listed) const {
  const std::string wanted = qb::UpCaseStr(player);
  const std::string named = qb::UpCaseStr(board);
  std::vector<std::string> whole, begun;
  for (const auto& [id, known] : boards_) {
    bool has = false;
    for (const std::string& p : known.players) {
      has = has || (qb::UpCaseStr(p) == wanted && listed(id, p));
    }
    if (!has) continue;
    const std::string name = qb::UpCaseStr(known.name);
    if (qb::UpCaseStr(id) == named || name == named) {
      whole.push_back(id);
    } else if (name.starts_with(named)) {
      begun.push_back(id);
    }
  }
  return whole.empty() ? begun : whole;
}

std::vector<std::string> RemoteRoster::FileLines(const Listed& listed) const {
  std::vector<std::tuple<std::string, std::string, std::string>> entries;
  for (const auto& [id, board] : boards_) {
    for (const std::string& player : board.players) {
      if (listed(id, player)) entries.emplace_back(board.name, player, id);
    }
  }
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const auto& [board, player, id] : entries)
    lines.push_back(board + "\t" + player + "\t" + id);
  return lines;
}

}  // namespace barlink
