// Secret files: one open, the judgement and the read on its descriptor.
#include "platform/files/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/files/descriptor_posix.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_handle.h"

namespace platform {

SecretFileStatus JudgeSecretFile(unsigned mode, unsigned owner, unsigned reader) {
  constexpr unsigned kGroupAndOthers = 077;
  constexpr unsigned kRoot = 0;
  if ((mode & kGroupAndOthers) != 0) return SecretFileStatus::kOpenToOthers;
  // A root-owned file is only readable by a reader that root let read it;
  // root itself reads the file of the user a link runs as.
  if (owner != reader && owner != kRoot && reader != kRoot) return SecretFileStatus::kForeignOwner;
  return SecretFileStatus::kRead;
}

SecretFileLine ReadSecretFileLine(const std::string& path) {
  SecretFileLine result;
  // A FIFO is opened without waiting for a writer, and then refused.
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), kFlags);
  } while (fd < 0 && errno == EINTR);
  const UniqueHandle file = OwnFd(fd);
  if (!file.Valid()) {
    // ELOOP is also the answer for too many links along the path; only a
    // link in the last place is called one.
    struct stat named {};
    if (errno == ELOOP && ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
      result.status = SecretFileStatus::kLink;
    }
    return result;
  }
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0 || !S_ISREG(st.st_mode)) return result;
  result.status = JudgeSecretFile(st.st_mode & 07777, st.st_uid, ::geteuid());
  if (result.status != SecretFileStatus::kRead) return result;

  std::string line;
  char buffer[512];
  bool ended = false;
  while (!ended && line.size() <= kMaxSecretLine) {
    const long n = host_io::ReadSome(file.Get(), buffer, sizeof buffer);
    if (n < 0) return {SecretFileStatus::kUnreadable, {}};
    if (n == 0) break;
    const std::string_view got(buffer, static_cast<std::size_t>(n));
    const std::size_t newline = got.find('\n');
    line.append(got.substr(0, newline));
    ended = newline != std::string_view::npos;
  }
  // An empty file has no first line; a file of a bare line end has an
  // empty one.
  if ((!ended && line.empty()) || line.size() > kMaxSecretLine) {
    return {SecretFileStatus::kUnreadable, {}};
  }
  while (!line.empty() && line.back() == '\r') line.pop_back();
  result.line = std::move(line);
  return result;
}

}  // namespace platform
