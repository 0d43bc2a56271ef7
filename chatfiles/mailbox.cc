// The append to a mailbox. A poster holds a recipient's lock for one
// append; a file that another node deleted meanwhile is created anew, but
// never one that is there truncated.
#include "chatfiles/mailbox.h"

#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "platform/files/dos_error.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/waiting/clock.h"

namespace qb {
namespace {

// A network file system may call a message file missing to the append and
// to the create alike for a moment after another machine deleted it (its
// cached view still has the name); the open is tried again for this long.
constexpr std::int64_t kVanishedRetryMs = 3000;
constexpr int kRetryStepMs = 10;

// Opens a message file for appending, creating it (without ever truncating
// one that another node created meanwhile) only when it is missing: any
// other failure of the append (a file that may not be written, ...) is no
// reason to replace the file and its unread lines.
void OpenForAppend(platform::TextFile& message) {
  const std::int64_t start = platform::MonotonicMs();
  for (;;) {
    message.AppendOrCreate();
    // The failure may be one still pending from before (it fails the open
    // too): recorded again, it names the file it named.
    const std::string failed_file = platform::PendingIoFile();
    const int code = platform::IoResult();
    if (code != platform::kFileNotFound || platform::MonotonicMs() - start >= kVanishedRetryMs ||
        !RunLockWaitCheck()) {
      platform::SetIoResult(code, failed_file);
      return;
    }
    platform::Delay(kRetryStepMs);
  }
}

}  // namespace

std::string ChatLine(std::string_view name, std::string_view text) {
  return "`0[`2" + std::string(name) + "`0] `%" + std::string(text);
}

std::string ActionLine(std::string_view name, std::string_view text) {
  return "`%" + std::string(name) + " `%" + std::string(text);
}

std::string WhisperLine(std::string_view name, std::string_view text) {
  return "`0[`2" + std::string(name) + " `2Whispering`0]`2: `%" + std::string(text);
}

std::string MessageFileName(std::string_view node) {
  return chat.dataDirectory + "NACT" + std::string(node) + ".DAT";
}

bool WriteLinesLocked(const std::string& file, const std::vector<std::string>& lines,
                      bool create_must_succeed, const std::function<void()>& written) {
  const auto failed = [] { return platform::PendingIoResult() != 0; };
  platform::TextFile message(file);
  OpenForAppend(message);
  if (create_must_succeed && failed()) return false;
  for (const std::string& line : lines) {
    message.WriteLine(line);
    if (failed()) return false;
  }
  if (written) {
    message.Commit();
    if (failed()) return false;
    written();
  }
  message.Close();
  return !failed();
}

bool AppendMessageBefore(const std::string& file, std::string_view line, std::int64_t deadline_ms) {
  return AppendLinesBefore(file, {std::string(line)}, deadline_ms);
}

bool AppendLinesBefore(const std::string& file, const std::vector<std::string>& lines,
                       std::int64_t deadline_ms, const std::function<void()>& written_hook) {
  if (!LockFileBefore(file, deadline_ms)) {
    platform::IoResult();
    return false;
  }
  platform::TextFile message(file);
  message.AppendOrCreate();
  for (const std::string& line : lines) {
    if (platform::PendingIoResult() == 0) message.WriteLine(line);
  }
  if (written_hook && platform::PendingIoResult() == 0) {
    message.Commit();
    if (platform::PendingIoResult() == 0) written_hook();
  }
  if (platform::PendingIoResult() == 0) message.Close();
  const bool written = platform::IoResult() == 0;
  UnlockFile(file);
  platform::IoResult();
  return written;
}

}  // namespace qb
