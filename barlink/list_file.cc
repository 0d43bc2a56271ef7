#include "barlink/list_file.h"

#include <string>

#include "barlink/link_files.h"
#include "chatfiles/lock_file.h"
#include "common/file_presence.h"
#include "platform/files/dos_error.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"

namespace barlink {
namespace {

// A sysop's editor or another barlink holds these locks for a moment only.
constexpr int kLockPatienceMs = 250;

bool Lock(const std::string& file, std::string& error) {
  switch (qb::LockFileUnlessHeld(file, kLockPatienceMs)) {
    case qb::LockTry::kTaken:
      return true;
    case qb::LockTry::kHeld:
      error = qb::LockName(file) + ": kept locked by a process that does not release it";
      return false;
    case qb::LockTry::kFailed:
      break;
  }
  error = TakeFailure();
  return false;
}

void Unlock(const std::string& file) {
  qb::UnlockFile(file);
  platform::IoResult();  // a lock that could not be removed is the stale rule's
}

bool Failed(std::string& error) {
  if (platform::PendingIoResult() == 0) return false;
  error = TakeFailure();
  return true;
}

bool ReadLocked(const std::string& file, ListRead& read, std::string& error) {
  read = {};
  if (!qb::FileExists(file)) return true;
  platform::TextFile text(file);
  text.Reset();
  if (platform::PendingIoResult() == platform::kFileNotFound) {
    platform::IoResult();  // gone since the look
    return true;
  }
  if (Failed(error)) return false;
  std::string line;
  while (!text.Eof()) {
    if (read.lines.size() == kMaxListLines) {
      read.cut = true;
      break;
    }
    text.ReadLine(line, kMaxListLine);
    read.lines.push_back(line);
  }
  // The empty line a file's last line end leaves is none of the list's.
  if (!read.cut && !read.lines.empty() && read.lines.back().empty()) read.lines.pop_back();
  text.Close();
  return !Failed(error);
}

bool WriteLocked(const std::string& file, const std::vector<std::string>& lines,
                 std::string& error) {
  if (lines.empty()) {
    qb::DeleteIfExists(file);
    return !Failed(error);
  }
  platform::TextFile text(file);
  text.RewriteReplacing();
  for (const std::string& line : lines) text.WriteLine(line);
  text.Close();
  return !Failed(error);
}

}  // namespace

bool ReadListFile(const std::string& file, ListRead& read, std::string& error) {
  // A list that is not there, as most are, costs one look and no lock.
  read = {};
  if (!qb::FileExists(file)) return true;
  if (!Lock(file, error)) return false;
  const bool done = ReadLocked(file, read, error);
  Unlock(file);
  return done;
}

bool WriteListFile(const std::string& file, const std::vector<std::string>& lines,
                   std::string& error) {
  if (!Lock(file, error)) return false;
  const bool done = WriteLocked(file, lines, error);
  Unlock(file);
  return done;
}

bool EditListFile(const std::string& file,
                  const std::function<bool(std::vector<std::string>&)>& change,
                  std::string& error) {
  if (!Lock(file, error)) return false;
  ListRead read;
  bool done = ReadLocked(file, read, error);
  if (done && read.cut) {
    error = file + ": more than " + std::to_string(kMaxListLines) + " lines; shorten it by hand";
    done = false;
  }
  if (done && change(read.lines)) done = WriteLocked(file, read.lines, error);
  Unlock(file);
  return done;
}

}  // namespace barlink
