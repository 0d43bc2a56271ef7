// The link never ends on a file that fails: each failure is taken as the
// pending I/O result and handed back as a reason for the log, and the file's
// lock is released on every path.
#include "barlink/link_files.h"

#include <algorithm>
#include <array>

#include "barlink/log.h"
#include "chatfiles/board_link.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/remote_roster.h"
#include "common/error_text.h"
#include "common/file_presence.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/path_problem.h"
#include "platform/files/text_file.h"

namespace barlink {
namespace {

// What the sysop does about a link file that fails, by the failure's code:
// the drive setting to make or the directory to create when the path is not
// found (all the link's files lie in the data directory; named as the nodes
// name them), the user to run as when access is denied. Empty when there is
// nothing more to say.
struct FileFix {
  int code;
  std::string (*fix)();
};
constexpr auto kFileFixes = std::to_array<FileFix>({
    {platform::kPathNotFound,
     [] { return platform::DirectoryProblem(qb::chat.dataDirectory.view()); }},
    {platform::kAccessDenied,
     [] { return std::string("run barlink as the user and group the nodes run as"); }},
});

// "D:\BAR\BARLINK.ON: error 3 (Path not found); D: is not set up: ...":
// the file, the code as the bar's error log names it, and the fix.
std::string FailureText(std::string_view file, int code) {
  std::string text = std::string(file) + ": " + qb::ErrorReason(code);
  for (const FileFix& entry : kFileFixes) {
    if (entry.code != code) continue;
    if (const std::string fix = entry.fix(); !fix.empty()) text += "; " + fix;
  }
  return text;
}

// Takes the pending failure, if any, as a reason naming the file.
bool Failed(std::string_view file, std::string& error) {
  const int code = platform::IoResult();
  if (code == 0) return false;
  error = FailureText(file, code);
  return true;
}

// How long the link waits for a lock of its files that a live holder keeps
// (a node appends to the outbox in far less) before it leaves the file for
// its next look: a node stopped while it held the lock never holds up the
// link's loop.
constexpr int kLockPatienceMs = 50;

bool Lock(std::string_view file, std::string& error) {
  switch (qb::LockFileUnlessHeld(file, kLockPatienceMs)) {
    case qb::LockTry::kTaken:
      return true;
    case qb::LockTry::kHeld:
      error = qb::LockName(file) + ": kept locked by a process that does not release it";
      return false;
    case qb::LockTry::kFailed:
      break;
  }
  Failed(qb::LockName(file), error);
  return false;
}

void Unlock(std::string_view file) {
  qb::UnlockFile(file);
  platform::IoResult();  // a lock that could not be removed is the stale rule's
}

// A record is at most some 380 characters; a longer line is no record and
// is cut.
constexpr std::size_t kMaxRecordLine = 1024;

// Opens the file for reading; false (and no error) when it is not there.
bool OpenIfThere(platform::TextFile& text, std::string& error, bool& failed) {
  failed = false;
  if (!qb::FileExists(text.name())) return false;
  text.Reset();
  if (platform::PendingIoResult() == platform::kFileNotFound) {
    platform::IoResult();  // gone since the look
    return false;
  }
  failed = Failed(text.name(), error);
  return !failed;
}

bool Remove(const std::string& file, std::string& error) {
  qb::DeleteIfExists(file);
  return !Failed(file, error);
}

}  // namespace

bool ReadDataDirectory(std::string& error) {
  switch (qb::ReadDataDirectory()) {
    case qb::DataDirectoryRead::kRead:
      return true;
    case qb::DataDirectoryRead::kLockFailed:
      Failed(qb::LockName(qb::kConfigName), error);
      return false;
    case qb::DataDirectoryRead::kNoFile:
      error = "no QUORBAR.dat in this directory (run barlink in LORD's directory)";
      return false;
    case qb::DataDirectoryRead::kReadFailed:
      Failed(qb::kConfigName, error);
      return false;
    case qb::DataDirectoryRead::kControlByte: {
      const std::size_t at = qb::DataDirectoryControlByte(qb::chat.dataDirectory.view());
      error = "the data directory in QUORBAR.dat holds a control character (code " +
              std::to_string(static_cast<unsigned char>(qb::chat.dataDirectory.view()[at])) +
              " at place " + std::to_string(at + 1) + "): run QUORBAR CONFIG to mend it";
      return false;
    }
  }
  return false;
}

std::string TakeFailure() {
  const std::string file = platform::PendingIoFile();
  return FailureText(file, platform::IoResult());
}

std::string MarkFileName() { return qb::LinkFileName(qb::kLinkMarkName); }
std::string OutboxFileName() { return qb::LinkFileName(qb::kLinkOutboxName); }
std::string RosterFileName() { return qb::LinkFileName(qb::kRemoteRosterName); }
std::string NumbersFileName() { return qb::LinkFileName("BARLINK.SEQ"); }
std::string DeliveredIdsFileName() { return qb::LinkFileName("BARLINK.GOT"); }

bool CreateMark(std::string& error) {
  const std::string mark = MarkFileName();
  const int code = platform::CreateNewFile(mark);
  if (code == platform::kNoError || code == platform::kFileExists) return true;
  error = FailureText(mark, code);
  return false;
}

bool Unlink(std::string& error) {
  // The mark first: a node that still sees the outbox then writes no more.
  if (!Remove(MarkFileName(), error)) return false;
  for (const std::string& file : {OutboxFileName(), RosterFileName()}) {
    if (!Lock(file, error)) return false;
    const bool removed = Remove(file, error);
    Unlock(file);
    if (!removed) return false;
  }
  // Only the link writes these.
  return Remove(NumbersFileName(), error) && Remove(DeliveredIdsFileName(), error);
}

bool ReadOutbox(std::size_t skip, std::size_t max, std::vector<std::string>& lines,
                std::size_t& total, std::string& error) {
  lines.clear();
  total = 0;
  const std::string file = OutboxFileName();
  if (!Lock(file, error)) return false;
  platform::TextFile outbox(file);
  bool failed = false;
  if (OpenIfThere(outbox, error, failed)) {
    std::string line;
    while (!outbox.Eof()) {
      outbox.ReadLine(line, kMaxRecordLine);
      ++total;
      if (total > skip && lines.size() < max) lines.push_back(line);
    }
    outbox.Close();
    failed = Failed(file, error);
  }
  Unlock(file);
  return !failed;
}

bool RemoveFromOutbox(std::size_t count, std::string& error) {
  if (count == 0) return true;
  const std::string file = OutboxFileName();
  if (!Lock(file, error)) return false;
  platform::TextFile outbox(file);
  bool failed = false;
  if (OpenIfThere(outbox, error, failed)) {
    std::string line;
    for (std::size_t i = 0; i < count && !outbox.Eof(); ++i) outbox.ReadLine(line, kMaxRecordLine);
    if (outbox.Eof()) {
      outbox.Close();
      failed = !Remove(file, error);
    } else {
      // The rest, line by line, into the new version that replaces the file.
      platform::TextFile rest(file);
      rest.RewriteReplacingUnflushed();
      while (!outbox.Eof()) {
        outbox.ReadLine(line, kMaxRecordLine);
        rest.WriteLine(line);
      }
      outbox.Close();
      rest.Close();
      failed = Failed(file, error);
    }
  }
  Unlock(file);
  return !failed;
}

bool ReplaceOutboxLines(std::size_t first, const std::vector<std::string>& lines,
                        std::string& error) {
  if (lines.empty()) return true;
  const std::string file = OutboxFileName();
  if (!Lock(file, error)) return false;
  platform::TextFile outbox(file);
  bool failed = false;
  if (OpenIfThere(outbox, error, failed)) {
    platform::TextFile next(file);
    next.RewriteReplacingUnflushed();
    std::string line;
    for (std::size_t i = 0; !outbox.Eof(); ++i) {
      outbox.ReadLine(line, kMaxRecordLine);
      next.WriteLine(i >= first && i - first < lines.size() ? lines[i - first] : line);
    }
    outbox.Close();
    next.Close();
    failed = Failed(file, error);
  }
  Unlock(file);
  return !failed;
}

bool WriteRosterFile(const std::vector<std::string>& lines, std::string& error) {
  const std::string file = RosterFileName();
  if (!Lock(file, error)) return false;
  bool done = false;
  if (lines.empty()) {
    done = Remove(file, error);
  } else {
    // The nodes list no more than their bound, and read no longer file.
    static std::size_t cut_logged = 0;
    const std::size_t kept = std::min(lines.size(), qb::kMaxRemotePlayers);
    if (kept < lines.size() && lines.size() != cut_logged) {
      Log("the other boards have " + std::to_string(lines.size()) +
          " players in their bars; the nodes list the first " + std::to_string(kept));
    }
    cut_logged = kept < lines.size() ? lines.size() : 0;
    platform::TextFile roster(file);
    roster.RewriteReplacing();
    for (std::size_t i = 0; i < kept; ++i) roster.WriteLine(lines[i]);
    roster.Close();
    done = !Failed(file, error);
  }
  Unlock(file);
  return done;
}

}  // namespace barlink
