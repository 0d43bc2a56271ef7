#include "bar/remote_whisper.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "bar/bar_state.h"
#include "bar/chat_check.h"
#include "bar/code_write.h"
#include "bar/link_outbox.h"
#include "bar/whisper_target.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/shown_name.h"
#include "common/strings.h"
#include "door/session/door_session.h"

namespace qb {
namespace {

// How far from the word a name stands, as ChooseWhisperTarget ranks it:
// after the word by its distance, before it after everything else.
std::pair<int, std::size_t> NameRank(std::string_view line, std::size_t at) {
  const std::size_t word = line.find(kWhisperWord);
  const std::size_t after = word == std::string_view::npos ? 0 : word + kWhisperWord.size();
  return at >= after ? std::pair{0, at - after} : std::pair{1, at};
}

// How much of the words after the '@' names the board: its whole name at
// their start, else their first word when it begins the board's name; 0
// when the board does not fit them.
struct BoardFit {
  std::size_t length = 0;
  bool whole = false;
  bool operator<(const BoardFit& other) const {
    return length != other.length ? length < other.length : whole < other.whole;
  }
};

BoardFit FitBoard(std::string_view after_at, std::string_view board) {
  if (board.empty()) return {};
  const std::string_view word = after_at.substr(0, after_at.find(' '));
  const BoardFit by_letters{!word.empty() && board.starts_with(word) ? word.size() : 0, false};
  const BoardFit by_name{after_at.starts_with(board) ? board.size() : 0, true};
  return std::max(by_letters, by_name);
}

}  // namespace

std::size_t WhisperNamePosition(std::string_view line, std::string_view name) {
  const std::size_t word = line.find(kWhisperWord);
  const std::size_t after = word == std::string_view::npos ? 0 : word + kWhisperWord.size();
  const std::size_t behind = line.find(name, after);
  return behind != std::string_view::npos ? behind : line.find(name);
}

std::optional<RemoteWhisperTarget> ChooseRemoteWhisperTarget(std::string_view line,
                                                             std::span<const RemotePlayer> players,
                                                             std::optional<std::size_t> local_at) {
  std::vector<std::string> names;
  names.reserve(players.size());
  for (const RemotePlayer& player : players) names.push_back(UpCaseStr(player.name));
  const int chosen = ChooseWhisperTarget(line, names);
  if (chosen < 0) return std::nullopt;
  const std::string& name = names[static_cast<std::size_t>(chosen)];
  const std::size_t at = WhisperNamePosition(line, name);
  const std::size_t end = at + name.size();
  const bool board_named = end + 1 < line.size() && line[end] == '@' && line[end + 1] != ' ';
  if (local_at && (!board_named || NameRank(line, *local_at) < NameRank(line, at))) {
    return std::nullopt;
  }
  if (!board_named) return RemoteWhisperTarget{static_cast<std::size_t>(chosen), name, at, false};

  // The board that the most of the words name (the line "MARA@DRAGON'S"
  // names "Dragon's Lair" before "Dragon"); on a tie its whole name before
  // first letters, then the first of the roster.
  const std::string_view after_at = line.substr(end + 1);
  std::optional<RemoteWhisperTarget> best;
  BoardFit best_fit;
  for (std::size_t i = 0; i < players.size(); ++i) {
    if (names[i] != name) continue;
    const BoardFit fit = FitBoard(after_at, UpCaseStr(players[i].board));
    if (fit.length == 0 || !(best_fit < fit)) continue;
    best_fit = fit;
    best =
        RemoteWhisperTarget{i, name + "@" + std::string(after_at.substr(0, fit.length)), at, true};
  }
  return best;
}

bool WhisperToOtherBoard(std::string_view line, std::optional<std::size_t> local_at) {
  // With a player of this board named, only a board's name can go before
  // him: a line without '@' leaves the roster unread.
  if (local_at && line.find('@') == std::string_view::npos) return false;
  const std::vector<RemotePlayer> players = CheckChat(RemotePlayersInBar());
  const std::optional<RemoteWhisperTarget> target =
      ChooseRemoteWhisperTarget(line, players, local_at);
  if (!target) return false;
  CutWhisperWords(bar.typedLine, target->named);
  HandToLink(LinkRecordKind::kWhisper, bar.typedLine, RemoteName(players[target->player]));
  // The whisperer sees his own whisper at once, as to a player of this board.
  CodeWriteLine(WhisperLine(ShownName(door.caller.userFirstName.view()), bar.typedLine));
  return true;
}

}  // namespace qb
