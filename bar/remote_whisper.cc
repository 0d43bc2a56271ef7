#include "bar/remote_whisper.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "bar/bar_state.h"
#include "bar/chat_check.h"
#include "bar/code_write.h"
#include "bar/link_outbox.h"
#include "bar/whisper_target.h"
#include "chatfiles/board_link.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/shown_name.h"
#include "common/strings.h"
#include "door/session/door_session.h"

namespace qb {
namespace {

using Kind = RemoteWhisperTarget::Kind;

constexpr std::string_view kNotInBarLine = "`0That user is not in the bar.";

// How far from the word a name stands, as ChooseWhisperTarget ranks it:
// after the word by its distance, before it after everything else.
std::pair<int, std::size_t> NameRank(std::string_view line, std::size_t at) {
  const std::size_t word = line.find(kWhisperWord);
  const std::size_t after = word == std::string_view::npos ? 0 : word + kWhisperWord.size();
  return at >= after ? std::pair{0, at - after} : std::pair{1, at};
}

// Whether '@' and a word follow the name that ends at end.
bool BoardFollows(std::string_view line, std::size_t end) {
  return end + 1 < line.size() && line[end] == '@' && line[end + 1] != ' ';
}

// How much of the words after the '@' names the board: its whole name or
// its id at their start, else their first word when it begins the board's
// name; 0 when the board does not fit them. board: the words the link is
// handed to find the board by.
struct BoardFit {
  std::size_t length = 0;
  bool whole = false;
  std::string board;
  bool operator<(const BoardFit& other) const {
    return length != other.length ? length < other.length : whole < other.whole;
  }
};

BoardFit FitBoard(std::string_view after_at, const RemotePlayer& player) {
  const std::string name = UpCaseStr(player.board);
  const std::string id = UpCaseStr(player.id);
  const std::string_view word = after_at.substr(0, after_at.find(' '));
  BoardFit fit;
  if (!word.empty() && std::string_view(name).starts_with(word)) {
    fit = {word.size(), false, std::string(word)};
  }
  if (!name.empty() && after_at.starts_with(name)) {
    fit = std::max(fit, BoardFit{name.size(), true, player.board});
  }
  if (!id.empty() && word == id) fit = std::max(fit, BoardFit{id.size(), true, player.id});
  return fit;
}

// What a name followed by '@' and words that fit no board of hers is: a
// board nobody has, or one without her.
Kind Unfit(std::string_view after_at, std::span<const RemotePlayer> players) {
  for (const RemotePlayer& player : players) {
    if (FitBoard(after_at, player).length > 0) return Kind::kNotThere;
  }
  return Kind::kNoSuchBoard;
}

}  // namespace

std::size_t WhisperNamePosition(std::string_view line, std::string_view name) {
  const std::size_t word = line.find(kWhisperWord);
  const std::size_t after = word == std::string_view::npos ? 0 : word + kWhisperWord.size();
  const std::size_t behind = line.find(name, after);
  return behind != std::string_view::npos ? behind : line.find(name);
}

RemoteWhisperTarget ChooseRemoteWhisperTarget(std::string_view line,
                                              std::span<const RemotePlayer> players,
                                              std::optional<LocalNamed> local) {
  // This board's player keeps the whisper, unless he too is named with a
  // board: then no player of this board is meant.
  const auto local_wins = [&] {
    RemoteWhisperTarget none;
    const std::size_t end = local ? local->at + local->length : 0;
    if (local && BoardFollows(line, end)) none.kind = Unfit(line.substr(end + 1), players);
    return none;
  };
  std::vector<std::string> names;
  names.reserve(players.size());
  for (const RemotePlayer& player : players) names.push_back(UpCaseStr(player.name));
  const int chosen = ChooseWhisperTarget(line, names);
  if (chosen < 0) return local_wins();
  const std::string& name = names[static_cast<std::size_t>(chosen)];
  const std::size_t at = WhisperNamePosition(line, name);
  const std::size_t end = at + name.size();
  const bool board_named = BoardFollows(line, end);
  if (local && (!board_named || NameRank(line, local->at) < NameRank(line, at))) {
    return local_wins();
  }
  if (!board_named) return {Kind::kPlayer, static_cast<std::size_t>(chosen), name, {}, at};

  // The board that the most of the words name (the line "MARA@DRAGON'S"
  // names "Dragon's Lair" before "Dragon"); on a tie its whole name or id
  // before first letters, then the first of the roster.
  const std::string_view after_at = line.substr(end + 1);
  RemoteWhisperTarget best;
  BoardFit best_fit;
  for (std::size_t i = 0; i < players.size(); ++i) {
    if (names[i] != name) continue;
    BoardFit fit = FitBoard(after_at, players[i]);
    if (fit.length == 0 || !(best_fit < fit)) continue;
    best = {Kind::kPlayer, i, name + "@" + std::string(after_at.substr(0, fit.length)), fit.board,
            at};
    best_fit = std::move(fit);
  }
  if (best.kind == Kind::kNone) best.kind = Unfit(after_at, players);
  return best;
}

bool WhisperToOtherBoard(std::string_view line, std::optional<LocalNamed> local) {
  // An unlinked board knows no other board: what it does with an '@' is
  // what it always did.
  if (!BoardLinked()) return false;
  // With a player of this board named, only a board's name can go before
  // him: a line without '@' leaves the roster unread.
  if (local && line.find('@') == std::string_view::npos) return false;
  const std::vector<RemotePlayer> players = CheckChat(RemotePlayersInBar());
  const RemoteWhisperTarget target = ChooseRemoteWhisperTarget(line, players, local);
  switch (target.kind) {
    case Kind::kNone:
      return false;
    case Kind::kNoSuchBoard:
      CodeWriteLine(kNoSuchBoardLine);
      return true;
    case Kind::kNotThere:
      CodeWriteLine(kNotInBarLine);
      return true;
    case Kind::kPlayer:
      break;
  }
  CutWhisperWords(bar.typedLine, target.named);
  // The board as the caller named it: the link finds the one board it
  // names, or tells him which do.
  HandToLink(LinkRecordKind::kWhisper, bar.typedLine,
             players[target.player].name + "@" + target.board);
  // The whisperer sees his own whisper at once, as to a player of this board.
  CodeWriteLine(WhisperLine(ShownName(door.caller.userFirstName.view()), bar.typedLine));
  return true;
}

}  // namespace qb
