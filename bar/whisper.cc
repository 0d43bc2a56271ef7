// Whispers: a line for the one player named, to that node's message file
// (or, while the board is linked, to a player of another board).
#include "bar/whisper.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "bar/bar_state.h"
#include "bar/chat_check.h"
#include "bar/code_write.h"
#include "bar/remote_whisper.h"
#include "bar/whisper_target.h"
#include "chatfiles/bar_roster.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/shown_name.h"
#include "common/strings.h"
#include "door/session/door_session.h"

namespace qb {

void Whisper() {
  bar.handled = true;
  // The players the list shows, found by the names their nodes give them:
  // a whisper reaches whom %LIST shows, and nobody outside the bar. Looked
  // at in node order, so that of two names alike the lower node's wins.
  std::vector<BarPlayer> players = CheckChat(PlayersInBar());
  std::sort(players.begin(), players.end(),
            [](const BarPlayer& a, const BarPlayer& b) { return a.node < b.node; });
  std::vector<std::string> names;  // stripped names, for the match
  std::vector<std::string> upper_names;
  std::vector<int> nodes;
  for (const BarPlayer& player : players) {
    if (player.node < 1) continue;  // node 0 has no message file
    const Text<> name = StripCodes(player.onlineName);
    names.push_back(name.str());
    upper_names.push_back(UpCaseStr(name));
    nodes.push_back(player.node);
  }
  const Text<> typed = StripCodes(UpCaseStr(bar.typedLine));
  const int target = ChooseWhisperTarget(typed.view(), upper_names);
  // A player of another board, while the board is linked: when none of this
  // board's is named, or when she is named with her board before him.
  std::optional<LocalNamed> local;
  if (target >= 0) {
    const std::string& name = upper_names[static_cast<std::size_t>(target)];
    local = LocalNamed{WhisperNamePosition(typed.view(), name), name.size()};
  }
  if (WhisperToOtherBoard(typed.view(), local)) return;
  if (target < 0) {
    CodeWriteLine("`0That user is not in the bar.");
    return;
  }
  const std::size_t t = static_cast<std::size_t>(target);
  CutWhisperWords(bar.typedLine, names[t]);
  const std::string line = WhisperLine(ShownName(door.caller.userFirstName.view()), bar.typedLine);
  CheckChat(SendLine(MessageFileName(DecimalText(nodes[t])), nodes[t], line, true));
  CheckChat(ComeBackToHeldLines());
  // The whisperer sees his own whisper at once; his message file does not
  // get it.
  CodeWriteLine(line);
}

}  // namespace qb
