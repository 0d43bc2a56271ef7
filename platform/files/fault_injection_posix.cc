// The fault-injection counter's report, written on POSIX.
#include <fcntl.h>
#include <unistd.h>

#include "platform/files/descriptor_posix.h"
#include "platform/files/fault_injection_host.h"
#include "platform/files/unique_handle.h"

namespace platform {

#ifdef QUORBAR_TEST_HOOKS
void WriteCountFile(const char* path, const std::string& text) {
  // O_TRUNC matters when an old report is longer: without it, writing "7\n" over "120\n" would
  // leave "7\n0\n", and the stray 0 would read as a second line.
  const UniqueHandle fd =
      OwnFd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.Valid()) return;
  ssize_t written = ::write(Fd(fd), text.data(), text.size());
  (void)written;
}
#endif

}  // namespace platform
