// Message files, rescan signals and whispers. A poster holds a recipient's
// lock for one append; the owner holds its own lock for one read and delete
// (a long file: for one pass of lines at a time) and shows the lines
// afterwards, so a slow caller's link never keeps the lock long enough for
// another node to count it stale.
#include "bar/message_exchange.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "bar/bar_state.h"
#include "bar/chat_check.h"
#include "bar/clean_filter.h"
#include "bar/code_write.h"
#include "bar/link_outbox.h"
#include "bar/remote_whisper.h"
#include "chatfiles/bar_roster.h"
#include "chatfiles/board_link.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/presence.h"
#include "common/strings.h"
#include "door/session/door_session.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"

namespace qb {
namespace {

constexpr std::string_view kWhisperWord = "%WHIS";

}  // namespace

bool TypedLineFits(std::string_view typed) {
  const std::string_view name = door.caller.userFirstName.view();
  // An action line is no longer than the chat line; clean mode may make
  // the text one longer ("Ass" becomes "Butt", once per post).
  std::size_t longest = ChatLine(name, typed).size() + (bar.cleanMode ? 1 : 0);
  // A whisper loses the word and at least one more character of the typed
  // line; the target's name may not be cut from it.
  if (UpCaseStr(typed).find(kWhisperWord) != std::string::npos) {
    longest = std::max(longest, WhisperLine(name, typed).size() - kWhisperWord.size());
  }
  return longest <= kReadLineWidth;
}

void RescanIfSignalled() {
  const std::string signal = RescanSignalName(bar.nodeArgument);
  // Looked for at every post: as every node spells it, never by a search of
  // the directory for other spellings (which another node's churn would
  // make a listing each time).
  if (!platform::PlainFileAsSpelled(signal)) return;
  ScanPresence(0);
  if (!LockFile(signal)) platform::CheckIo();
  // A signal this node may not delete (another user's, in a directory with
  // the sticky bit) only stays to ask for the rescan just done once more at
  // the next post; that is no reason to end the session.
  const bool was_pending = platform::PendingIoResult() != 0;
  platform::Erase(signal);
  if (!was_pending && platform::PendingIoResult() == platform::kAccessDenied) platform::IoResult();
  UnlockFile(signal);
}

// A message file of any size is shown in passes of at most this many lines,
// each read under the lock and shown after it is released, so the node's
// memory stays small. The file stays open between passes: other nodes only
// append to it, and the pass that reaches its end deletes it under the lock.
constexpr std::size_t kLinesPerPass = 256;
// How long the owner waits for its own lock before it counts as kept by a
// live holder (another node's append takes far less).
constexpr int kOwnFilePatienceMs = 50;

void ReceiveLines() {
  const std::string file = MessageFileName(bar.nodeArgument);
  // An idle node's file is usually absent. It is looked for before the lock
  // is taken, so that polling an empty mailbox creates and deletes nothing in
  // the shared directory; a file that is there is read under the lock.
  if (!FileExists(file)) return;
  // A lock that cannot be taken leaves the lines where they are: this poll
  // shows nothing (the pending failure fails the open, which clears it).
  // Nor is a lock that a live holder keeps waited for without end: the
  // node stays with its player and looks again at its next wake-up.
  if (LockFileUnlessHeld(file, kOwnFilePatienceMs) == LockTry::kHeld) return;
  platform::TextFile messages(file);
  messages.Reset();
  if (platform::IoResult() != 0) {
    UnlockFile(file);
    return;
  }
  std::vector<std::string> lines;
  lines.reserve(kLinesPerPass);
  for (;;) {
    // The first line is read even from an empty file, which so shows one
    // empty line.
    bool at_end = false;
    do {
      std::string line;
      messages.ReadLine(line, kReadLineWidth);
      platform::CheckIo();
      lines.push_back(std::move(line));
      at_end = messages.Eof();
    } while (!at_end && lines.size() < kLinesPerPass);
    if (at_end) {
      messages.Close();
      platform::CheckIo();
      platform::Erase(file);
    }
    UnlockFile(file);
    for (const std::string& line : lines) CodeWriteLine(line);
    if (at_end) return;
    lines.clear();
    if (!LockFile(file)) platform::CheckIo();
  }
}

namespace {

// Posts a line to every present node and, while the board is linked, hands
// its record to the link.
void Post(std::string_view text, bool is_action, LinkRecordKind kind) {
  RescanIfSignalled();
  // Every recipient gets the same text: the filter runs once per post.
  const Text<> shown = bar.cleanMode ? CleanFilter(text) : Text<>(text);
  const std::string line = is_action ? ActionLine(door.caller.userFirstName, shown)
                                     : ChatLine(door.caller.userFirstName, shown);
  // Each node's bell rings as soon as its file has the line, so that the
  // first nodes show it while the poster still appends to the rest; the
  // last node gets it about as soon as when every bell waited for every
  // file. The poster reads its own copy only as it goes back to its wait:
  // that copy comes last, so that it holds up no other node's, and its bell
  // is not rung (it would only wake the poster again for a file it has read).
  // The link, which carries the line to other boards, comes just before it.
  // A recipient whose lock another node holds is passed over and come back
  // to at the end (see chatfiles/held_lines.h).
  const std::string own = MessageFileName(bar.nodeArgument);
  int own_node = 0;
  for (int n = 1; n < kPresenceNodes; ++n) {
    if (!NodePresent(n)) continue;
    const std::string file = MessageFileName(DecimalText(n));
    if (file == own) {
      own_node = n;
      continue;
    }
    // Nobody reads it any more (its session died, its player has gone):
    // a line there would be the next caller's to see.
    if (!NodeHasReader(n)) continue;
    CheckChat(SendLine(file, n, line, false));
  }
  if (BoardLinked()) {
    const bool notice = kind == LinkRecordKind::kEntered || kind == LinkRecordKind::kLeft;
    HandToLink(kind, notice ? std::string_view() : shown.view());
  }
  if (own_node != 0) CheckChat(SendLine(own, own_node, line, false, false));
  CheckChat(ComeBackToHeldLines());
}

}  // namespace

void PostLine(std::string_view text, bool is_action) {
  if (text.empty()) return;
  Post(text, is_action, is_action ? LinkRecordKind::kAction : LinkRecordKind::kChat);
}

void PostNotice(BarNotice notice) {
  const bool entered = notice == BarNotice::kEntered;
  Post(entered ? kEnteredText : kLeftText, true,
       entered ? LinkRecordKind::kEntered : LinkRecordKind::kLeft);
}

void PostDeparture() {
  const std::int64_t give_up_at = platform::MonotonicMs() + kDepartureWaitMs;
  platform::IoResult();  // whatever failed before the end is no longer asked
  // Someone may have entered since the last look: the signal is left for
  // the node's next session, which looks again at its first post anyway.
  if (platform::PlainFileAsSpelled(RescanSignalName(bar.nodeArgument))) ScanPresence(0);
  const Text<> text = kLeftText;
  const std::string line =
      ActionLine(door.caller.userFirstName, bar.cleanMode ? CleanFilter(text) : text);
  const std::string own = MessageFileName(bar.nodeArgument);
  for (int n = 1; n < kPresenceNodes; ++n) {
    if (!NodePresent(n)) continue;
    const std::string file = MessageFileName(DecimalText(n));
    if (file == own || !NodeHasReader(n)) continue;
    // After the lines held for that node, which the end delivers next.
    if (HoldAfterHeldLines(file, line)) continue;
    if (AppendMessageBefore(file, line, give_up_at)) platform::RingDoorbell(file);
  }
  if (BoardLinked()) HandDepartureToLink(give_up_at);
}

void RemoveOwnMessagesAtEnd() {
  const std::string own = MessageFileName(bar.nodeArgument);
  platform::IoResult();
  // A live holder's lock is given up on as the poll gives it up: the end
  // is not kept waiting by a node that is stopped while it appends.
  if (LockFileUnlessHeld(own, kOwnFilePatienceMs) == LockTry::kTaken) {
    DeleteIfExists(own);
    UnlockFile(own);
  }
  platform::IoResult();
}

int ChooseWhisperTarget(std::string_view line, std::span<const std::string> names) {
  const std::size_t word = line.find(kWhisperWord);
  const std::size_t after = word == std::string_view::npos ? 0 : word + kWhisperWord.size();
  // Ranked by: found after the word (else last), distance from it, longer name.
  using Rank = std::tuple<int, std::size_t, std::ptrdiff_t>;
  int best = -1;
  Rank best_rank{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || line.find(name) == std::string_view::npos) continue;
    const std::size_t behind = line.find(name, after);
    const Rank rank = behind != std::string_view::npos
                          ? Rank{0, behind - after, -static_cast<std::ptrdiff_t>(name.size())}
                          : Rank{1, line.find(name), -static_cast<std::ptrdiff_t>(name.size())};
    if (best < 0 || rank < best_rank) {
      best = static_cast<int>(i);
      best_rank = rank;
    }
  }
  return best;
}

void CutWhisperWords(Text<>& line, std::string_view name) {
  const std::size_t word = Text<>(UpCaseStr(line)).Pos(kWhisperWord);
  line.Delete(word, kWhisperWord.size() + 1);
  if (name.empty()) return;
  const std::string upper = UpCaseStr(line);
  const std::string upper_name = UpCaseStr(name);
  std::size_t at = std::string::npos;
  if (word != 0) at = upper.find(upper_name, word - 1);
  if (at == std::string::npos) at = upper.find(upper_name);
  if (at != std::string::npos) line.Delete(at + 1, name.size());
}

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
  std::optional<std::size_t> local_at;
  if (target >= 0) {
    local_at = WhisperNamePosition(typed.view(), upper_names[static_cast<std::size_t>(target)]);
  }
  if (WhisperToOtherBoard(typed.view(), local_at)) return;
  if (target < 0) {
    CodeWriteLine("`0That user is not in the bar.");
    return;
  }
  const std::size_t t = static_cast<std::size_t>(target);
  CutWhisperWords(bar.typedLine, names[t]);
  const std::string line = WhisperLine(door.caller.userFirstName, bar.typedLine);
  CheckChat(SendLine(MessageFileName(DecimalText(nodes[t])), nodes[t], line, true));
  CheckChat(ComeBackToHeldLines());
  // The whisperer sees his own whisper at once; his message file does not
  // get it.
  CodeWriteLine(line);
}

}  // namespace qb
