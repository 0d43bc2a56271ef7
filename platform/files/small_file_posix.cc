// Small files on POSIX: one open that never waits, judged by its descriptor.
#include "platform/files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/descriptor_posix.h"
#include "platform/files/host_io.h"

namespace platform {

SmallFileStatus ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& text) {
  text.clear();
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), kFlags);
  } while (fd < 0 && errno == EINTR);
  const UniqueHandle file = OwnFd(fd);
  if (!file.Valid()) return SmallFileStatus::kUnreadable;
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) return SmallFileStatus::kUnreadable;
  if (!S_ISREG(st.st_mode)) return SmallFileStatus::kNotRegular;
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) return SmallFileStatus::kTooLarge;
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
