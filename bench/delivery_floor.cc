/*
 * Forks one receiver for each node from 2 up and times how long a posted line takes to be read by
 * each. The parent delivers to each node's file under its lock file and then wakes that receiver
 * with one byte on its pipe; the receiver takes the line and stores the time in shared memory. The
 * parent waits for all of them before the next round, so rounds never overlap. The shared memory
 * and the pipes must exist before the fork that uses them.
 */
#include "delivery_floor.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

// A receiver: one wake per round, then its line under the lock.
// At the end it leaves the voluntary context switches of its rounds.
[[noreturn]] void Receive(const Paths& paths, int wake, int rounds, std::atomic<std::int64_t>* done,
                          std::atomic<std::int64_t>* switches) {
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  for (int round = 0; round < rounds; ++round) {
    char byte;
    // Blocks until the parent's byte for this round arrives; one byte is sent per round, so both
    // sides count alike.
    if (::read(wake, &byte, 1) != 1) break;
    Take(paths);
    // Stored after the take is complete. A nonzero value is what tells the parent that this
    // receiver has finished.
    done->store(NowNs(), std::memory_order_release);
  }
  ::getrusage(RUSAGE_SELF, &after);
  switches->store(after.ru_nvcsw - before.ru_nvcsw);
  ::_exit(0);
}

}  // namespace

DeliveryFloor MeasureDeliveryFloor(const std::string& parent, int nodes,
                                   const std::vector<int>& receivers, int rounds) {
  std::string pattern = parent + "/qb-floor-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("floor directory");
    std::exit(1);
  }
  const std::string dir = pattern;
  // Both arrays are indexed by node number, so slots 0 and 1 stay unused. With 4 nodes count is 5:
  // done takes elements 0 to 4 of the mapping and switches 5 to 9.
  const std::size_t count = static_cast<std::size_t>(nodes) + 1;
  const std::size_t bytes = 2 * count * sizeof(std::atomic<std::int64_t>);
  // A shared mapping stays common to parent and children after fork; ordinary memory would be
  // copied, and the parent would never see the times.
  void* shared = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* done = static_cast<std::atomic<std::int64_t>*>(shared);
  auto* switches = done + count;
  for (std::size_t i = 0; i < 2 * count; ++i) new (&done[i]) std::atomic<std::int64_t>(0);

  std::vector<int> wake(count, -1);
  std::vector<pid_t> children;
  for (int node = 2; node <= nodes; ++node) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[1]);
      Receive(PathsOf(dir, node), pipe_fds[0], rounds, &done[node], &switches[node]);
    }
    ::close(pipe_fds[0]);
    wake[static_cast<std::size_t>(node)] = pipe_fds[1];
    children.push_back(child);
  }

  const std::string line = "`0[`2Player1`0] `%ping1000\r\n";
  std::vector<std::vector<double>> times(receivers.size());
  for (int round = 0; round < rounds; ++round) {
    // No receiver can be storing now: all have reported the last round and none has been woken for
    // this one.
    for (std::size_t i = 0; i < count; ++i) done[i].store(0);
    const std::int64_t start = NowNs();
    Deliver(PathsOf(dir, 1), line);  // the poster's own copy, read after the round
    for (int node = 2; node <= nodes; ++node) {
      Deliver(PathsOf(dir, node), line);
      // Each node is woken right after its own delivery, so early receivers may finish while later
      // lines are still being written.
      if (::write(wake[static_cast<std::size_t>(node)], "x", 1) != 1) std::exit(1);
    }
    // The order of this wait does not affect the figures, since each receiver took its own time.
    for (int node = 2; node <= nodes; ++node) {
      while (done[node].load(std::memory_order_acquire) == 0) sched_yield();
    }
    for (std::size_t r = 0; r < receivers.size(); ++r) {
      const std::int64_t at = done[receivers[r]].load();
      times[r].push_back(static_cast<double>(at - start) / 1e6);
    }
    // Removes the poster's copy, so that its file does not grow from round to round.
    Take(PathsOf(dir, 1));
    ::usleep(2000);
  }
  for (int node = 2; node <= nodes; ++node) ::close(wake[static_cast<std::size_t>(node)]);
  // Each child stores its switch count just before it exits, so the counts are complete only after
  // this wait.
  for (pid_t child : children) ::waitpid(child, nullptr, 0);
  std::int64_t all_switches = 0;
  for (int node = 2; node <= nodes; ++node) all_switches += switches[node].load();
  ::munmap(shared, bytes);
  std::filesystem::remove_all(dir);

  DeliveryFloor floor;
  // With 4 nodes, 100 rounds and 330 switches this gives 330 / (100 * 3) = 1.1. It needs at least
  // two nodes and one round.
  floor.wakeups_per_receiver =
      static_cast<double>(all_switches) / (static_cast<double>(rounds) * (nodes - 1));
  for (std::size_t r = 0; r < receivers.size(); ++r) {
    floor.figures.push_back({receivers[r], Percentile(times[r], 0.5), Percentile(times[r], 0.99)});
  }
  return floor;
}

}  // namespace bench
