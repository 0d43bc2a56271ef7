// Lines held back for a recipient whose message file a live holder keeps
// locked (a node stopped while it held the lock: under a debugger, a
// terminal's Ctrl-Z, starved). A post does not wait for such a lock: it goes
// on to the other recipients, and the line waits here, in the poster's
// memory, in order with its later lines to that node, until the lock is
// free; the rest of the bar hears it as fast as ever and nothing is lost.
// The lock protocol between nodes is untouched: a held lock is only taken
// once its holder releases it, or cleared by the stale rule once its holder
// is gone. Lines held for a node that no longer has a reader (its session
// died, its player has gone; presence.h) are dropped unseen at the next
// try: they were meant for that session, not for the node's next caller.
// A file's queue holds at most kMaxHeldLines, and none held longer than
// the age bound (kMaxHeldSeconds unless the program sets another): a
// recipient frozen for long loses the oldest, the end of a node's session
// tells how many, and the link logs them as they go. A line for the link's
// outbox that cannot be written never fails a post: the fault is reported
// (board_link.h: ReportLinkFileFault) and the line dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// A sender's own mark of a line (0: none), handed back to it when the line
// is settled, so that it can note which files each of its lines reached.
using LineMark = std::uint64_t;
// Called with the marks of the lines just written to the node's file in one
// append, in order, before its lock is released and its bell rung (the
// least delay after the write; appended true), or of lines given up for it
// (appended false: dropped by the bound or for a recipient without a
// reader, or not written at a failure, at the end). Lines without a mark
// are not told. The hook must leave no failure pending.
using LinesSettled =
    std::function<void(int node, const std::vector<LineMark>& marks, bool appended)>;
// One hook for the program; an empty one is none.
void SetLinesSettledHook(LinesSettled hook);

// Delivers a line to a message file (the node's number, for the log), under
// its lock, and then rings the file's bell unless ring is false (the
// poster's own file): at once when its lock is free and no earlier line
// waits for that file; else the line is held. When create_must_succeed is
// false a failed open stays pending until the write, which must succeed.
// False at a failure (of the lock or the write), which is left pending: for
// a node, the run-time error of a post; a marked line that failed so is not
// told to the hook (the caller has the answer).
[[nodiscard]] bool SendLine(const std::string& file, int node, std::string_view line,
                            bool create_must_succeed, bool ring = true, LineMark mark = 0);
// The node number that names the link's outbox among the recipients: no
// line is ever posted to node 0.
inline constexpr int kLinkRecipient = 0;
// Some forty screens of chat, and at most about 300 KB of the poster's
// memory for each frozen recipient.
inline constexpr std::size_t kMaxHeldLines = 1000;
// The age bound: the link's default max_age, the age past which no board
// shows a line.
inline constexpr int kMaxHeldSeconds = 300;
void SetHeldLineMaxAge(int seconds);

// The end of a post: each file whose lock was found taken during it is
// waited for as a lock is, for a moment (another node's append, its owner's
// read) and then for as long as no live holder marks it (then its lines
// stay held); a file whose holder was seen alive before is looked at once.
// False at a failure, left pending.
[[nodiscard]] bool ComeBackToHeldLines();

// Holds a line after those already held for the file; false when none are,
// so the caller delivers it itself (the departure of a session that ends).
[[nodiscard]] bool HoldAfterHeldLines(const std::string& file, std::string_view line);

// While lines are held: looks again at each file's lock, taking and
// delivering when it is free; one that no live holder marks any more is
// waited for as a lock is, so that the lock of a holder that died is
// cleared. The bar runs it at the wake-ups of its waits. False at a
// failure, left pending.
bool LinesHeld();
[[nodiscard]] bool RetryHeldLines();
// How often the waits wake for the retry while lines are held.
inline constexpr int kHeldRetryMs = 100;

// Lines a session that ended could not deliver to a node (the link's
// outbox: kLinkRecipient).
struct UndeliveredLines {
  int node = 0;
  std::size_t lines = 0;
};

// The end of a session: tries to deliver what is held for up to
// kLeavingRetryMs in all (the caller is already gone or told), without
// ending the program over a file that cannot be written; the copies for
// own_file (the node's own message file) and those for a node without a
// reader are dropped. Returns, for each recipient, how many lines could not
// be delivered, with the lines the bound dropped; the session tells the
// sysop.
inline constexpr std::int64_t kLeavingRetryMs = 10000;
std::vector<UndeliveredLines> DeliverHeldLinesAtEnd(const std::string& own_file);
// The lines the bounds have dropped since the last call, by recipient (for
// a log line as they bite; the end's report counts them too).
std::vector<UndeliveredLines> TakeHeldLinesDropped();

}  // namespace qb
