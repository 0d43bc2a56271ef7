// Small files: one open, judged by what was opened, read to the bound.
#include "platform/files/small_file.h"

#include "platform/files/host_io.h"
#include "platform/files/small_file_host.h"

namespace platform {

SmallFileStatus ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& text) {
  text.clear();
  const UniqueHandle file = host::OpenSmallFile(path);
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
