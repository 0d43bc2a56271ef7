#include "chatfiles/chat_directory.h"

#include <string>

#include "chatfiles/lock_file.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"

namespace qb {

ChatDirectory chat;

DataDirectoryRead ReadDataDirectory() {
  // A lock that cannot be taken leaves the configuration unread: the file
  // is not touched.
  if (!LockFile(kConfigName)) return DataDirectoryRead::kLockFailed;
  platform::TextFile config(kConfigName);
  config.Reset();
  if (platform::IoResult() != 0) {
    UnlockFile(kConfigName);
    return DataDirectoryRead::kNoFile;
  }
  std::string line;
  config.ReadLine(line);  // line 1 is not the bar's
  config.ReadLine(line);
  chat.dataDirectory = line;
  config.Close();
  const bool failed = platform::PendingIoResult() != 0;
  UnlockFile(kConfigName);
  return failed ? DataDirectoryRead::kReadFailed : DataDirectoryRead::kRead;
}

}  // namespace qb
