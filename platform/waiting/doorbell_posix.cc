// Doorbells as datagram sockets in the file's directory, which is reached as
// every file is (beneath its drive, through no link) and kept open. A
// socket's address is a path of at most 107 bytes; a longer one goes through
// the directory's descriptor (/proc/self/fd/N/...), so data directories of
// any length have bells. A sender keeps one unbound socket and the
// directories it has rung in, so a ring is one sendto.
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
#include "platform/files/descriptor_posix.h"
#include "platform/files/dos_path.h"
#include "platform/files/host_path.h"
#include "platform/files/unique_handle.h"
#include "platform/process/exit_chain.h"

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

std::string BellName(const std::string& name) { return "." + UpperAscii(name) + ".bell"; }

// A directory that holds bells, open: reached as every file is (beneath its
// drive, through no link). Its host path is absolute, so that a bell's
// address names the same socket for every process.
struct BellDirectory {
  std::string host;
  UniqueHandle fd;  // O_PATH
};

// The directory of a DOS path's directory part, when it is one.
std::optional<BellDirectory> LocateDirectory(const std::string& dos_directory) {
  std::string directory = dos_directory;
  // "D:\\" names a root; "D:\\CHAT\\" a directory: located without the separator.
  if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/') &&
      directory[directory.size() - 2] != ':') {
    directory.pop_back();
  }
  const Located at =
      LocateExisting(directory.empty() ? std::string_view(".") : std::string_view(directory));
  if (at.error != 0) return std::nullopt;
  UniqueHandle fd =
      OwnFd(::openat(Fd(at.dir), at.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  std::string host = at.host;
  if (host.empty() || host[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    host = at.host == "." ? std::string(cwd) : std::string(cwd) + "/" + at.host;
  }
  return BellDirectory{std::move(host), std::move(fd)};
}

// The socket address of a bell in the directory: its path, which any local
// user sees listed, or where that is longer than an address holds (107
// bytes), through the directory's descriptor; false when none fits.
bool BellAddress(const BellDirectory& dir, const std::string& bell, sockaddr_un& address,
                 socklen_t& length) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::string path = dir.host + "/" + bell;
  if (path.size() >= sizeof address.sun_path) {
    path = "/proc/self/fd/" + std::to_string(Fd(dir.fd)) + "/" + bell;
  }
  if (path.size() >= sizeof address.sun_path) return false;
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
  const UniqueHandle probe = OwnFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe.Valid()) return false;
  return ::connect(Fd(probe), AsAddress(address), length) != 0 && errno == ECONNREFUSED;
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
  int socket = -1;
  // The directory's identity: a ring vouches that its path still names it.
  dev_t dir_device = 0;
  ino_t dir_inode = 0;
};

std::vector<OwnBell>& Own() {
  static std::vector<OwnBell> own;
  return own;
}

// Directories a sender keeps at most; past this many, the rest are located
// at every ring.
constexpr std::size_t kSenderDirectories = 64;

struct Sender {
  int fd = -2;                                               // -2 not opened yet
  std::map<std::string, std::optional<BellDirectory>> dirs;  // by SenderKey
};

// What a DOS directory names depends on the drive's mapping and, unless it
// starts at a drive's root ("D:\\CHAT\\"), on the working directory: the
// key holds what it depends on, so that a ring after a change of directory
// goes to the new one.
std::string SenderKey(const std::string& dos_directory) {
  const bool from_a_root = dos_directory.size() >= 3 && dos_directory[1] == ':' &&
                           (dos_directory[2] == '\\' || dos_directory[2] == '/');
  const std::string base = from_a_root ? DriveRoot(dos_directory[0]) : AbsoluteHostPath(".");
  return base + '\0' + dos_directory;
}

Sender& S() {
  static Sender sender;
  return sender;
}

}  // namespace

Handle OpenDoorbell(std::string_view dos_path) {
  const Split split = SplitPath(dos_path);
  if (split.name.empty()) return Handle();
  std::optional<BellDirectory> dir = LocateDirectory(split.directory);
  if (!dir) return Handle();
  OwnBell own;
  own.dir = std::move(*dir);
  own.bell = BellName(split.name);
  const int dir_fd = Fd(own.dir.fd);
  sockaddr_un address{};
  socklen_t length = 0;
  UniqueHandle fd = OwnFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return Handle();
  const bool placed = BellAddress(own.dir, own.bell, address, length);
  bool bound = placed && Bind(Fd(fd), address, length);
  if (placed && !bound && errno == EADDRINUSE && Abandoned(dir_fd, own.bell, address, length) &&
      ::unlinkat(dir_fd, own.bell.c_str(), 0) == 0) {
    bound = Bind(Fd(fd), address, length);
  }
  struct stat st {};
  struct stat dir_st {};
  if (!bound || ::fchmodat(dir_fd, own.bell.c_str(), BellMode(dir_fd), 0) != 0 ||
      ::fstatat(dir_fd, own.bell.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(dir_fd, &dir_st) != 0) {
    return Handle();
  }
  own.device = st.st_dev;
  own.inode = st.st_ino;
  own.socket = Fd(fd);
  own.dir_device = dir_st.st_dev;
  own.dir_inode = dir_st.st_ino;
  Own().push_back(std::move(own));
  SetEndDuty(EndDuty::kDoorbells, RemoveDoorbells);
  return fd.Release();
}

void DrainDoorbell(Handle bell) {
  const int fd = Fd(bell);
  // Every queued ring in one call (a wake usually has one): a call more
  // only while the batch came back full.
  constexpr unsigned kBatch = 32;
  char bytes[kBatch][16];
  iovec parts[kBatch];
  mmsghdr rings[kBatch] = {};
  for (unsigned i = 0; i < kBatch; ++i) {
    parts[i] = {bytes[i], sizeof bytes[i]};
    rings[i].msg_hdr.msg_iov = &parts[i];
    rings[i].msg_hdr.msg_iovlen = 1;
  }
  int got = 0;
  bool rang = false;
  while ((got = ::recvmmsg(fd, rings, kBatch, MSG_DONTWAIT, nullptr)) > 0) {
    rang = true;
    if (got < static_cast<int>(kBatch)) break;
  }
  if (!rang) return;
  for (const OwnBell& own : Own()) {
    if (own.socket == fd) {
      VouchForDirectory(static_cast<std::uint64_t>(own.dir_device),
                        static_cast<std::uint64_t>(own.dir_inode));
    }
  }
}

void RingDoorbell(std::string_view dos_path) {
  Sender& s = S();
  if (s.fd == -2) s.fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return;
  const Split split = SplitPath(dos_path);
  if (split.name.empty()) return;
  const std::string key = SenderKey(split.directory);
  auto known = s.dirs.find(key);
  std::optional<BellDirectory> unkept;
  const std::optional<BellDirectory>* dir = &unkept;
  if (known != s.dirs.end()) {
    dir = &known->second;
  } else if (s.dirs.size() < kSenderDirectories) {
    dir = &s.dirs.emplace(key, LocateDirectory(split.directory)).first->second;
  } else {
    unkept = LocateDirectory(split.directory);
  }
  if (!*dir) return;
  sockaddr_un address{};
  socklen_t length = 0;
  if (!BellAddress(**dir, BellName(split.name), address, length)) return;
  // Refused (nobody listens), not allowed, or full (rung already): done.
  (void)::sendto(s.fd, "!", 1, MSG_DONTWAIT | MSG_NOSIGNAL, AsAddress(address), length);
}

void RemoveDoorbells() {
  for (const OwnBell& own : Own()) {
    struct stat st {};
    const int dir_fd = Fd(own.dir.fd);
    if (::fstatat(dir_fd, own.bell.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == own.device && st.st_ino == own.inode) {
      ::unlinkat(dir_fd, own.bell.c_str(), 0);
    }
  }
  Own().clear();
}

}  // namespace platform
