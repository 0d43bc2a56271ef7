// Secret files on POSIX: one open, judged by its descriptor's owner and mode.
#include "platform/files/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/descriptor_posix.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_handle.h"

namespace platform {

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
  if (::fstat(Fd(file), &st) != 0) return result;
  if (!S_ISREG(st.st_mode)) return {SecretFileStatus::kNotRegular, {}};
  result.status = JudgeSecretFile(st.st_mode & 07777, st.st_uid, ::geteuid());
  if (result.status != SecretFileStatus::kRead) return result;

  return ReadSecretLine(file.Get());
}

}  // namespace platform
