// The stranger of stranger.h: a forked child that drops every privilege for
// a user and group id no account has, then works alone and writes its
// report to a pipe.
#include "e2e/harness/stranger.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

// A user and group id that no account and no group of this machine has.
uid_t FreeId() {
  for (uid_t id = 61000; id < 65000; ++id) {
    if (::getpwuid(id) == nullptr && ::getgrgid(id) == nullptr) return id;
  }
  return 64999;
}

struct Target {
  sockaddr_un address{};
  socklen_t length = 0;
};

Target AddressOf(const std::string& name) {
  Target t;
  t.address.sun_family = AF_UNIX;
  const bool abstract = !name.empty() && name[0] == '@';
  // An abstract name starts after a NUL byte and has no terminating one.
  name.copy(t.address.sun_path, std::min(name.size(), sizeof t.address.sun_path - 1));
  if (abstract) t.address.sun_path[0] = '\0';
  t.length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
  return t;
}

// The board's sockets as any local user sees them: those under its
// directory, and those named after the directory's identity in the abstract
// name space (as bells were once named).
std::vector<Target> BoardSockets(const std::string& directory) {
  std::vector<Target> targets;
  struct stat st {};
  char identity[80] = "-";
  if (::stat(directory.c_str(), &st) == 0) {
    std::snprintf(identity, sizeof identity,
                  "@quorbar-bell:%llx:%llx:", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
  }
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field, path;
    for (int i = 0; i < 7 && fields >> field; ++i) {
    }
    if (!(fields >> path)) continue;
    const bool ours = path.rfind(directory + "/", 0) == 0 || path.rfind(identity, 0) == 0;
    if (ours) targets.push_back(AddressOf(path));
  }
  return targets;
}

Stranger::Report Work(const std::string& directory, const std::vector<std::string>& names,
                      double seconds) {
  Stranger::Report report;
  std::vector<int> held;
  for (const std::string& name : names) {
    const Target t = AddressOf(name);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&t.address), t.length) == 0) {
      ++report.taken;
      held.push_back(fd);
    } else {
      ::close(fd);
    }
  }
  const std::vector<Target> targets = BoardSockets(directory);
  report.targets = static_cast<int>(targets.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    for (int burst = 0; burst < 1000; ++burst) {
      for (const Target& t : targets) {
        if (::sendto(fd, "!", 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&t.address),
                     t.length) == 1) {
          ++report.sent;
        } else {
          ++report.refused;
        }
      }
    }
    if (targets.empty()) ::usleep(1000);
  }
  return report;
}

}  // namespace

std::string Stranger::Unavailable() {
  return ::geteuid() == 0 ? std::string()
                          : "a user of its own needs root to start (running as uid " +
                                std::to_string(::geteuid()) + ")";
}

Stranger::Stranger(const std::string& directory, const std::vector<std::string>& names,
                   double seconds) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  const uid_t id = FreeId();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(3);
    const Report r = Work(directory, names, seconds);
    char text[128];
    const int n =
        std::snprintf(text, sizeof text, "%ld %ld %d %d", r.sent, r.refused, r.targets, r.taken);
    if (::write(fds[1], text, static_cast<std::size_t>(n)) != n) ::_exit(4);
    ::_exit(0);
  }
  ::close(fds[1]);
  report_fd_ = fds[0];
}

Stranger::~Stranger() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (report_fd_ >= 0) ::close(report_fd_);
}

Stranger::Report Stranger::Wait() {
  Report r;
  if (pid_ <= 0) return r;
  char text[128] = {};
  std::size_t got = 0;
  ssize_t n;
  while ((n = ::read(report_fd_, text + got, sizeof text - 1 - got)) > 0)
    got += static_cast<std::size_t>(n);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  std::sscanf(text, "%ld %ld %d %d", &r.sent, &r.refused, &r.targets, &r.taken);
  return r;
}

}  // namespace e2e
