// The files between the nodes and the link, all in the data directory (line
// 2 of QUORBAR.dat in LORD's directory, the link's current directory), each
// access under the file's lock as the nodes take it:
//   BARLINK.ON   the mark that the board is linked: nodes that see it hand
//                their lines to the link. Made at start, left at the end;
//                only `barlink --unlink` removes it.
//   BARLINK.DAT  the outbox: records appended by the nodes (outbox_record.h),
//                taken out by the link once the broker has them.
//   BARLINK.WHO  the other boards' players, written by the link.
//   BARLINK.SEQ, BARLINK.GOT  the link's own (link_state.h): the outbox's
//                numbering and the ids of the lines delivered lately.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace barlink {

// Reads line 2 of QUORBAR.dat under its lock and makes it the data directory
// of the chat files (qb::chat, chatfiles/chat_directory.h). False, with the
// reason, when there is none.
[[nodiscard]] bool ReadDataDirectory(std::string& error);

// Takes the failure a call of the chat files left pending, as a reason for
// the log: the file it names, the code as the bar's error log names it and
// what the sysop does about it.
std::string TakeFailure();

std::string MarkFileName();
std::string OutboxFileName();
std::string RosterFileName();
std::string NumbersFileName();
std::string DeliveredIdsFileName();

// False with the reason when the mark cannot be made.
[[nodiscard]] bool CreateMark(std::string& error);
// Removes the mark, the outbox, the roster file and the link's own files
// (a board linked again numbers its lines in a new epoch); false with the reason
// when one of them stays.
[[nodiscard]] bool Unlink(std::string& error);

// The outbox as it stands: the number of its lines, and at most max of the
// lines after the first skip. False, with the reason, when the file is there
// but cannot be read; a missing file has no lines. The file is read line by
// line, so a long backlog costs the link no memory.
[[nodiscard]] bool ReadOutbox(std::size_t skip, std::size_t max, std::vector<std::string>& lines,
                              std::size_t& total, std::string& error);
// Takes the first count lines out of the outbox, keeping every line
// appended since (the file is read again under the lock); the file goes
// when nothing is left.
[[nodiscard]] bool RemoveFromOutbox(std::size_t count, std::string& error);

// Puts the lines in place of the outbox's lines first, first + 1, ... (the
// link numbering them), keeping every other line, those appended since
// included, in one replacement. False with the reason when the file cannot
// be rewritten; then it stands as it was.
[[nodiscard]] bool ReplaceOutboxLines(std::size_t first, const std::vector<std::string>& lines,
                                      std::string& error);

// Rewrites BARLINK.WHO with the lines (CR LF each) in one replacement, so a
// reader sees the old or the whole new list; deletes it for no line.
[[nodiscard]] bool WriteRosterFile(const std::vector<std::string>& lines, std::string& error);

}  // namespace barlink
