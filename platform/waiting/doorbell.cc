// Doorbells as datagram sockets in the file's directory. A socket's address
// is a path of at most 107 bytes; a longer one goes through a descriptor of
// the directory (/proc/self/fd/N/...), so data directories of any length
// have bells. A sender keeps one unbound socket and the directories it has
// rung in, so a ring is one sendto.
#include "platform/waiting/doorbell.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// The host path of a DOS directory, when it is one; absolute, so that the
// bell's address names the same socket for every process.
std::optional<std::string> HostDirectory(const std::string& dos_directory) {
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
  if (!path.host.empty() && path.host[0] == '/') return path.host;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
  return path.host == "." ? std::string(cwd) : std::string(cwd) + "/" + path.host;
}

std::string BellName(const std::string& name) { return "." + UpperAscii(name) + ".bell"; }

// A directory that holds bells: its host path, and a descriptor of it once
// an address needs one.
struct BellDirectory {
  std::string host;
  int fd = -1;  // O_PATH, or -1 not opened yet
};

int OpenDirectory(BellDirectory& dir) {
  if (dir.fd < 0) dir.fd = ::open(dir.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return dir.fd;
}

// The socket address of a bell in the directory; false when none fits.
bool BellAddress(BellDirectory& dir, const std::string& bell, sockaddr_un& address,
                 socklen_t& length) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::string path = dir.host + "/" + bell;
  if (path.size() >= sizeof address.sun_path) {
    if (OpenDirectory(dir) < 0) return false;
    path = "/proc/self/fd/" + std::to_string(dir.fd) + "/" + bell;
    if (path.size() >= sizeof address.sun_path) return false;
  }
  path.copy(address.sun_path, path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

const sockaddr* AsAddress(const sockaddr_un& address) {
  return reinterpret_cast<const sockaddr*>(&address);
}

// A bell that nobody holds any more: a socket at the name to which nothing
// is bound (its process is gone).
bool Abandoned(int dir_fd, const std::string& bell, const sockaddr_un& address, socklen_t length) {
  struct stat st {};
  if (::fstatat(dir_fd, bell.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode)) {
    return false;
  }
  const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool refused = ::connect(probe, AsAddress(address), length) != 0 && errno == ECONNREFUSED;
  ::close(probe);
  return refused;
}

// Binds the socket; the socket file is born readable and writable by its
// owner alone.
bool Bind(int fd, const sockaddr_un& address, socklen_t length) {
  const mode_t mask = ::umask(0177);
  const bool bound = ::bind(fd, AsAddress(address), length) == 0;
  ::umask(mask);
  return bound;
}

// Who may ring: the owner, and the group and the others where they may
// write the directory.
mode_t BellMode(int dir_fd) {
  struct stat st {};
  mode_t mode = S_IRUSR | S_IWUSR;
  if (::fstat(dir_fd, &st) != 0) return mode;
  if (st.st_mode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
  if (st.st_mode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
  return mode;
}

// A bell this process opened: where its socket file lies, so the end of the
// program removes it while it is still the one bound.
struct OwnBell {
  BellDirectory dir;
  std::string bell;
  dev_t device = 0;
  ino_t inode = 0;
};

std::vector<OwnBell>& Own() {
  static std::vector<OwnBell> own;
  return own;
}

struct Sender {
  int fd = -2;                                               // -2 not opened yet
  std::map<std::string, std::optional<BellDirectory>> dirs;  // by DOS directory
};

Sender& S() {
  static Sender sender;
  return sender;
}

}  // namespace

int OpenDoorbell(std::string_view dos_path) {
  const Split split = SplitPath(dos_path);
  if (split.name.empty()) return -1;
  const std::optional<std::string> host = HostDirectory(split.directory);
  if (!host) return -1;
  OwnBell own;
  own.dir.host = *host;
  own.bell = BellName(split.name);
  sockaddr_un address{};
  socklen_t length = 0;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const bool placed =
      OpenDirectory(own.dir) >= 0 && BellAddress(own.dir, own.bell, address, length);
  bool bound = placed && Bind(fd, address, length);
  if (placed && !bound && errno == EADDRINUSE && Abandoned(own.dir.fd, own.bell, address, length) &&
      ::unlinkat(own.dir.fd, own.bell.c_str(), 0) == 0) {
    bound = Bind(fd, address, length);
  }
  struct stat st {};
  if (!bound || ::fchmodat(own.dir.fd, own.bell.c_str(), BellMode(own.dir.fd), 0) != 0 ||
      ::fstatat(own.dir.fd, own.bell.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ::close(fd);
    if (own.dir.fd >= 0) ::close(own.dir.fd);
    return -1;
  }
  own.device = st.st_dev;
  own.inode = st.st_ino;
  Own().push_back(std::move(own));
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
  auto known = s.dirs.find(split.directory);
  if (known == s.dirs.end()) {
    std::optional<BellDirectory> dir;
    if (std::optional<std::string> host = HostDirectory(split.directory))
      dir = BellDirectory{*host};
    known = s.dirs.emplace(split.directory, std::move(dir)).first;
  }
  if (!known->second) return;
  sockaddr_un address{};
  socklen_t length = 0;
  if (!BellAddress(*known->second, BellName(split.name), address, length)) return;
  // Refused (nobody listens), not allowed, or full (rung already): done.
  (void)::sendto(s.fd, "!", 1, MSG_DONTWAIT | MSG_NOSIGNAL, AsAddress(address), length);
}

void RemoveDoorbells() {
  for (const OwnBell& own : Own()) {
    struct stat st {};
    if (::fstatat(own.dir.fd, own.bell.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == own.device && st.st_ino == own.inode) {
      ::unlinkat(own.dir.fd, own.bell.c_str(), 0);
    }
  }
  Own().clear();
}

}  // namespace platform
