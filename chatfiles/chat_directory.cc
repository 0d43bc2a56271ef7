#include "chatfiles/chat_directory.h"

#include <string>

#include "chatfiles/lock_file.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"

namespace qb {

ChatDirectory chat;

namespace {

constexpr std::string_view kConfigName = "QUORBAR.dat";

}  // namespace

bool ReadDataDirectory() {
  // A lock that cannot be taken leaves the configuration unread, as a file
  // that cannot be opened does: the file is not touched, and the failure is
  // answered here instead of staying pending.
  if (!LockFile(kConfigName)) {
    platform::IoResult();
    return false;
  }
  platform::TextFile config(kConfigName);
  config.Reset();
  if (platform::IoResult() != 0) {
    UnlockFile(kConfigName);
    return false;
  }
  std::string line;
  config.ReadLine(line);  // line 1 is not the bar's
  config.ReadLine(line);
  chat.dataDirectory = line;
  config.Close();
  UnlockFile(kConfigName);
  return true;
}

}  // namespace qb
