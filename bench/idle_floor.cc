/*
 * Forks one ticker per copy, each on its own pty, and charges the children's CPU alone: the parent
 * reads their CPU seconds before and after a window in which it drains the master ends. The
 * tickers run until they are killed, so the parent must take its second reading first and kill and
 * reap afterwards.
 */
#include "idle_floor.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace bench {
namespace {

// The bytes of one clock update on a node's console: cursor off, auto-wrap
// off, to the clock's last digit, the digit, back, cursor on.
constexpr char kClockUpdate[] = "\33[?25l\33[?7l\33[25;78H5\33[?7h\33[12;1H\33[?25h";

[[noreturn]] void TickForever(int terminal) {
  for (;;) {
    // The timeout paces the loop: with no input on the terminal, poll returns after 1000 ms.
    pollfd p{terminal, POLLIN, 0};
    ::poll(&p, 1, 1000);
    if (::write(terminal, kClockUpdate, sizeof kClockUpdate - 1) < 0) ::_exit(1);
  }
}

}  // namespace

double MeasureIdleFloor(int copies, double seconds) {
  std::vector<pid_t> tickers;
  std::vector<int> masters;
  for (int i = 0; i < copies; ++i) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      std::perror("idle floor pty");
      std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(master);
      // Does not return, so a child cannot go on into the parent's loop and fork tickers itself.
      TickForever(slave);
    }
    ::close(slave);
    tickers.push_back(child);
    masters.push_back(master);
  }
  // Settled into their rhythm first, as the nodes are.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<double> before;
  before.reserve(tickers.size());
  for (pid_t child : tickers) before.push_back(CpuSeconds(child));
  const auto start = Clock::now();
  char sink[4096];
  while (MillisSince(start) < seconds * 1000) {
    for (int master : masters) {
      pollfd p{master, POLLIN, 0};
      // The zero timeout keeps a quiet pty from holding up the others. The bytes are dropped;
      // unread, they would in time fill the pty and block its ticker's write.
      if (::poll(&p, 1, 0) > 0 && ::read(master, sink, sizeof sink) < 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double elapsed = MillisSince(start) / 1000;
  double cpu = 0;
  // Read while the tickers still live, as a reaped process has no CPU figure left.
  for (std::size_t i = 0; i < tickers.size(); ++i) cpu += CpuSeconds(tickers[i]) - before[i];
  for (pid_t child : tickers) ::kill(child, SIGKILL);
  for (pid_t child : tickers) ::waitpid(child, nullptr, 0);
  for (int master : masters) ::close(master);
  // 0.02 CPU seconds over 10 s gives 0.2.
  return 100.0 * cpu / elapsed;
}

}  // namespace bench
