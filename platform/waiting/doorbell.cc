// Doorbells as abstract datagram sockets. A sender keeps one unbound socket
// and the identities of the directories it has rung in, so a ring is one
// sendto.
#include "platform/waiting/doorbell.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "platform/files/ascii.h"
#include "platform/files/dos_path.h"

namespace platform {
namespace {

// The DOS directory part of a path ("C:\\CHAT\\" of "C:\\CHAT\\NACT1.DAT") and
// its name.
struct Split {
  std::string directory;
  std::string name;
};

Split SplitPath(std::string_view dos_path) {
  const std::size_t cut = dos_path.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {std::string(), std::string(dos_path)};
  return {std::string(dos_path.substr(0, cut + 1)), std::string(dos_path.substr(cut + 1))};
}

// The identity of a DOS directory, as the bell's name carries it.
std::optional<std::string> DirectoryIdentity(const std::string& dos_directory) {
  std::string directory = dos_directory;
  // "D:\\" names a root; "D:\\CHAT\\" a directory: resolve without the separator.
  if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/') &&
      directory[directory.size() - 2] != ':') {
    directory.pop_back();
  }
  const HostPath path = directory.empty() ? HostPath{".", 0} : ResolveExisting(directory);
  struct stat st {};
  if (path.error != 0 || ::stat(path.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  char identity[64];
  std::snprintf(identity, sizeof identity, "%llx:%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return std::string(identity);
}

// The socket address of a bell; its length through length.
sockaddr_un BellAddress(const std::string& identity, const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = "quorbar-bell:" + identity + ":" + UpperAscii(name);
  // Abstract: the name starts after a NUL byte and is not NUL-terminated.
  const std::size_t size = std::min(text.size(), sizeof address.sun_path - 1);
  text.copy(address.sun_path + 1, size);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return address;
}

struct Sender {
  int fd = -2;  // -2 not opened yet
  std::map<std::string, std::optional<std::string>> identities;  // by DOS directory
};

Sender& S() {
  static Sender sender;
  return sender;
}

}  // namespace

int OpenDoorbell(std::string_view dos_path) {
  const Split split = SplitPath(dos_path);
  if (split.name.empty()) return -1;
  const std::optional<std::string> identity = DirectoryIdentity(split.directory);
  if (!identity) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t length = 0;
  const sockaddr_un address = BellAddress(*identity, split.name, length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void DrainDoorbell(int fd) {
  char byte[16];
  while (::recv(fd, byte, sizeof byte, MSG_DONTWAIT) >= 0) {
  }
}

void RingDoorbell(std::string_view dos_path) {
  Sender& s = S();
  if (s.fd == -2) s.fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return;
  const Split split = SplitPath(dos_path);
  if (split.name.empty()) return;
  auto known = s.identities.find(split.directory);
  if (known == s.identities.end()) {
    known = s.identities.emplace(split.directory, DirectoryIdentity(split.directory)).first;
  }
  if (!known->second) return;
  socklen_t length = 0;
  const sockaddr_un address = BellAddress(*known->second, split.name, length);
  // Refused (nobody listens) or full (rung already): either way, done.
  (void)::sendto(s.fd, "!", 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), length);
}

}  // namespace platform
