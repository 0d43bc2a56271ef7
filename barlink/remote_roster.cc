/*
 * Maps each board's id to its shown name and players, and works out from that the file's lines and
 * where a whisper goes. Set replaces a board's list whole. Gone only stamps the time, so the board
 * stays in the answers until Expire or Clear removes it, or a new Set lifts the stamp. The
 * caller's filter is asked at each answer and not when a roster is stored, so a changed filter
 * needs no new roster.
 */
#include "barlink/remote_roster.h"

#include <algorithm>
#include <tuple>

#include "common/strings.h"

namespace barlink {

bool RemoteRoster::Set(const RosterMessage& roster) {
  // Tested before operator[] below, which would insert the board. A board known already is updated
  // even when the table is full.
  if (boards_.find(roster.board) == boards_.end() && boards_.size() >= kMaxBoards) return false;
  Board& board = boards_[roster.board];
  board.name = roster.boardName;
  board.players = roster.players;
  board.goneMs.reset();
  return true;
}

void RemoteRoster::Gone(std::string_view board, std::int64_t now_ms) {
  const auto it = boards_.find(board);
  // The first stamp stands: gone at 1000 and again at 9000, a board still expires at 16000.
  if (it != boards_.end() && !it->second.goneMs) it->second.goneMs = now_ms;
}

bool RemoteRoster::Expire(std::int64_t now_ms) {
  bool changed = false;
  for (auto it = boards_.begin(); it != boards_.end();) {
    if (it->second.goneMs && now_ms - *it->second.goneMs >= kGraceMs) {
      it = boards_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  return changed;
}

bool RemoteRoster::Leave(std::string_view board, std::string_view player) {
  const auto it = boards_.find(board);
  if (it == boards_.end()) return false;
  std::vector<std::string>& players = it->second.players;
  const std::string wanted = qb::UpCaseStr(player);
  const auto gone = std::remove_if(players.begin(), players.end(), [&](const std::string& name) {
    return qb::UpCaseStr(name) == wanted;
  });
  if (gone == players.end()) return false;
  players.erase(gone, players.end());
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
    // With "bet" (Beta) and "two" (Betting) both having the player, "BET" matches the first by id
    // and the second only by its beginning, so "bet" alone is returned. "BE" returns both, and so
    // does an empty board, as every name begins with it.
    if (qb::UpCaseStr(id) == named || name == named) {
      whole.push_back(id);
    } else if (name.starts_with(named)) {
      begun.push_back(id);
    }
  }
  return whole.empty() ? begun : whole;
}

std::vector<std::string> RemoteRoster::FileLines(const Listed& listed) const {
  // The order of the fields is the sort order; the id comes last and decides only between equal
  // names.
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
