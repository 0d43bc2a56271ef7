// Posts: a line, an arrival or departure notice, to every present node's
// message file. A poster holds a recipient's lock for one append (a lock that
// a live holder keeps is passed over and its lines held, chatfiles/held_lines.h).
#include "bar/post.h"

#include <algorithm>
#include <cstdint>

#include "bar/bar_state.h"
#include "bar/chat_check.h"
#include "bar/clean_filter.h"
#include "bar/link_outbox.h"
#include "bar/whisper_target.h"
#include "chatfiles/board_link.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/presence.h"
#include "chatfiles/shown_name.h"
#include "common/strings.h"
#include "door/session/door_session.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"

namespace qb {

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

namespace {

// Posts a line to every present node and, while the board is linked, hands
// its record to the link.
void Post(std::string_view text, bool is_action, LinkRecordKind kind) {
  RescanIfSignalled();
  // Every recipient gets the same text: the filter runs once per post.
  const Text<> shown = bar.cleanMode ? CleanFilter(text) : Text<>(text);
  const std::string name = ShownName(door.caller.userFirstName.view());
  const std::string line = is_action ? ActionLine(name, shown) : ChatLine(name, shown);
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
  const std::string line = ActionLine(ShownName(door.caller.userFirstName.view()),
                                      bar.cleanMode ? CleanFilter(text) : text);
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

}  // namespace qb
