#include "delivery_floor.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace bench {
namespace {

std::int64_t NowNs() {
  // The monotonic clock is common to all processes, so a time stored by a receiver can be compared
  // with the parent's start.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Paths {
  std::string file, lock;
};

Paths PathsOf(const std::string& dir, int node) {
  const std::string base = dir + "/NACT" + std::to_string(node);
  return {base + ".DAT", base + ".DAX"};
}

// The lock is the existence of the file, not the descriptor, which is why it is closed at once;
// unlinking the file releases it. Every failed creation counts as "held" and is tried again, so
// the directory must exist and be writable.
void Lock(const std::string& lock) {
  for (;;) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    sched_yield();
  }
}

void Deliver(const Paths& paths, const std::string& line) {
  Lock(paths.lock);
  const int fd = ::open(paths.file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd >= 0) {
    if (::write(fd, line.data(), line.size()) < 0) std::perror("floor write");
    ::close(fd);
  }
  ::unlink(paths.lock.c_str());
}

void Take(const Paths& paths) {
  Lock(paths.lock);
  const int fd = ::open(paths.file.c_str(), O_RDONLY);
  if (fd >= 0) {
    char buffer[512];
    // The content is read to the end for its cost and dropped.
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    ::unlink(paths.file.c_str());
  }
  ::unlink(paths.lock.c_str());
}

// A pty whose slave end a floor process takes as its caller's line, raw as
// a node sets its COM port; the bench keeps the master, as it keeps the
// nodes' callers.
struct Pty {
  int master = -1, slave = -1;
};

Pty OpenPty() {
  Pty pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
    std::perror("floor pty");
    std::exit(1);
  }
  pty.slave = ::open(::ptsname(pty.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (pty.slave < 0 || ::tcgetattr(pty.slave, &tio) != 0) {
    std::perror("floor pty slave");
    std::exit(1);
  }
  ::cfmakeraw(&tio);
  ::tcsetattr(pty.slave, TCSANOW, &tio);
  ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  return pty;
}

// The poster: Enter on its caller's line, then the line to every receiver
// (its bell rung once the line is complete), its own copy first and taken
// back last, as a node posts.
[[noreturn]] void Post(const std::string& dir, int nodes, int caller,
                       const std::vector<int>& bells) {
  const std::string line = "`0[`2Player1`0] `%ping1000\r\n";
  char byte;
  while (::read(caller, &byte, 1) == 1) {
    Deliver(PathsOf(dir, 1), line);
    for (int node = 2; node <= nodes; ++node) {
      Deliver(PathsOf(dir, node), line);
      if (::send(bells[static_cast<std::size_t>(node)], "!", 1, MSG_DONTWAIT) != 1) std::exit(1);
    }
    Take(PathsOf(dir, 1));
  }
  ::_exit(0);
}

// A receiver: one wake per round (its bell), then its line under the lock,
// written to its caller's line. At the end it leaves the voluntary context
// switches of its rounds.
[[noreturn]] void Receive(const Paths& paths, int bell, int caller, int rounds,
                          std::atomic<std::int64_t>* switches) {
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  const std::string line = "`0[`2Player1`0] `%ping1000\r\n";
  for (int round = 0; round < rounds; ++round) {
    char byte;
    if (::recv(bell, &byte, 1, 0) != 1) break;
    Take(paths);
    if (::write(caller, line.data(), line.size()) < 0) break;
  }
  ::getrusage(RUSAGE_SELF, &after);
  switches->store(after.ru_nvcsw - before.ru_nvcsw);
  ::_exit(0);
}

}  // namespace

DeliveryFloor MeasureDeliveryFloor(const std::string& parent, int nodes,
                                   const std::vector<int>& receivers, int rounds,
                                   double spacing_ms) {
  std::string pattern = parent + "/qb-floor-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("floor directory");
    std::exit(1);
  }
  const std::string dir = pattern;
  const std::size_t count = static_cast<std::size_t>(nodes) + 1;
  const std::size_t bytes = count * sizeof(std::atomic<std::int64_t>);
  void* shared = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* switches = static_cast<std::atomic<std::int64_t>*>(shared);
  for (std::size_t i = 0; i < count; ++i) new (&switches[i]) std::atomic<std::int64_t>(0);

  // Every process's caller line; node n's bell, rung by the poster.
  std::vector<Pty> callers(count);
  std::vector<int> bells(count, -1), rung(count, -1);
  for (int node = 1; node <= nodes; ++node) {
    callers[static_cast<std::size_t>(node)] = OpenPty();
    if (node == 1) continue;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) std::exit(1);
    rung[static_cast<std::size_t>(node)] = pair[0];
    bells[static_cast<std::size_t>(node)] = pair[1];
  }
  // A child keeps no master: the poster's line hangs up when the bench
  // closes its end, which ends the poster.
  auto close_masters = [&callers] {
    for (const Pty& pty : callers) {
      if (pty.master >= 0) ::close(pty.master);
    }
  };
  std::vector<pid_t> children;
  for (int node = 2; node <= nodes; ++node) {
    const std::size_t n = static_cast<std::size_t>(node);
    const pid_t child = ::fork();
    if (child == 0) close_masters();
    if (child == 0) Receive(PathsOf(dir, node), rung[n], callers[n].slave, rounds, &switches[n]);
    children.push_back(child);
  }
  const pid_t poster = ::fork();
  if (poster == 0) close_masters();
  if (poster == 0) Post(dir, nodes, callers[1].slave, bells);
  children.push_back(poster);
  for (int node = 1; node <= nodes; ++node) {
    const std::size_t n = static_cast<std::size_t>(node);
    ::close(callers[n].slave);
    if (rung[n] >= 0) ::close(rung[n]);
    if (bells[n] >= 0) ::close(bells[n]);
  }

  // Each round as the nodes' posts are measured: Enter on the poster's
  // caller line, then every receiver's caller line read until its line is
  // there, the rounds as far apart as the nodes' posts were.
  const std::string line = "`0[`2Player1`0] `%ping1000\r\n";
  std::vector<std::vector<double>> times(receivers.size());
  std::vector<std::string> got(count);
  for (int round = 0; round < rounds; ++round) {
    for (std::string& text : got) text.clear();
    std::vector<std::int64_t> arrived(count, 0);
    const std::int64_t start = NowNs();
    if (::write(callers[1].master, "\r", 1) != 1) std::exit(1);
    for (int left = nodes - 1; left > 0;) {
      for (int node = 2; node <= nodes; ++node) {
        const std::size_t n = static_cast<std::size_t>(node);
        if (arrived[n] != 0) continue;
        char buffer[256];
        const ssize_t read = ::read(callers[n].master, buffer, sizeof buffer);
        if (read <= 0) continue;
        got[n].append(buffer, static_cast<std::size_t>(read));
        if (got[n].find(line) == std::string::npos) continue;
        arrived[n] = NowNs();
        --left;
      }
    }
    for (std::size_t r = 0; r < receivers.size(); ++r) {
      const std::int64_t at = arrived[static_cast<std::size_t>(receivers[r])];
      times[r].push_back(static_cast<double>(at - start) / 1e6);
    }
    const double rest_ms = spacing_ms - static_cast<double>(NowNs() - start) / 1e6;
    if (rest_ms > 0) ::usleep(static_cast<useconds_t>(rest_ms * 1000));
  }
  for (int node = 1; node <= nodes; ++node) ::close(callers[static_cast<std::size_t>(node)].master);
  for (pid_t child : children) ::waitpid(child, nullptr, 0);
  std::int64_t all_switches = 0;
  for (int node = 2; node <= nodes; ++node) all_switches += switches[node].load();
  ::munmap(shared, bytes);
  std::filesystem::remove_all(dir);

  DeliveryFloor floor;
  floor.wakeups_per_receiver =
      static_cast<double>(all_switches) / (static_cast<double>(rounds) * (nodes - 1));
  for (std::size_t r = 0; r < receivers.size(); ++r) {
    floor.figures.push_back({receivers[r], Percentile(times[r], 0.5), Percentile(times[r], 0.99)});
  }
  return floor;
}

}  // namespace bench
