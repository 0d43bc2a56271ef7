// Small files on Windows: one open, shared with the other nodes, judged by
// its handle.
#include "platform/files/small_file.h"

#include <windows.h>

#include "platform/files/descriptor_windows.h"
#include "platform/files/host_io.h"

namespace platform {

SmallFileStatus ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& text) {
  text.clear();
  const std::wstring wide = WideFromPc(path);
  // A directory opens too (and is refused below), as on POSIX.
  const UniqueHandle file = OwnWin(::CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return SmallFileStatus::kUnreadable;
  host_io::FileStatus st;
  if (!host_io::LookAtOpen(file.Get(), st)) return SmallFileStatus::kUnreadable;
  if (st.kind != host_io::FileKind::kRegular) return SmallFileStatus::kNotRegular;
  if (static_cast<unsigned long long>(st.size) > max_bytes) return SmallFileStatus::kTooLarge;
  // Read to the end, one byte past the bound at most: a file that grows
  // while it is read is still refused at the bound.
  char buffer[4096];
  for (;;) {
    const long n = host_io::ReadSome(file.Get(), buffer, sizeof buffer);
    if (n < 0) return SmallFileStatus::kUnreadable;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > max_bytes) {
      text.clear();
      return SmallFileStatus::kTooLarge;
    }
  }
  return SmallFileStatus::kRead;
}

}  // namespace platform
