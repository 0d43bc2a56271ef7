// The small-file reader's open on Windows: shared with the other nodes.
#include <windows.h>

#include "platform/files/descriptor_windows.h"
#include "platform/files/small_file_host.h"

namespace platform::host {

UniqueHandle OpenSmallFile(const std::string& path) {
  const std::wstring wide = WideFromPc(path);
  // A directory opens too (and is refused by its status), as on POSIX.
  return OwnWin(::CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace platform::host
