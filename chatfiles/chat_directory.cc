/*
 * Holds the shared chat state and fills its data directory from the configuration file. The read
 * runs under the file's lock, which each path that took it releases before returning, and the name
 * is checked for control characters last.
 */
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
  // Takes the failure as well as testing it, so none is left pending.
  if (platform::IoResult() != 0) {
    UnlockFile(kConfigName);
    return DataDirectoryRead::kNoFile;
  }
  std::string line;
  config.ReadLine(line);  // line 1 is not the bar's
  config.ReadLine(line);
  chat.dataDirectory = line;
  config.Close();
  // Looks without clearing, so the caller still finds the failure.
  const bool failed = platform::PendingIoResult() != 0;
  UnlockFile(kConfigName);
  if (failed) return DataDirectoryRead::kReadFailed;
  if (DataDirectoryControlByte(chat.dataDirectory.view()) != std::string_view::npos) {
    return DataDirectoryRead::kControlByte;
  }
  return DataDirectoryRead::kRead;
}

std::size_t DataDirectoryControlByte(std::string_view directory) {
  for (std::size_t i = 0; i < directory.size(); ++i) {
    // As a signed char, bytes from 128 up would be negative and count as below 32.
    const auto byte = static_cast<unsigned char>(directory[i]);
    if (byte < 32 || byte == 127) return i;
  }
  return std::string_view::npos;
}

}  // namespace qb
