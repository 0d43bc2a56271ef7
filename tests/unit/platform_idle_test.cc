// The idle wait against real descriptors and ended input (the watched
// files are platform_watch_test.cc's), and the PC interrupt calls that the
// door's multitasker support makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/pc_interrupts.h"
#include "platform/files/descriptor_posix.h"
#include "platform/waiting/idle_wait.h"
#include "platform/waiting/wait_hooks.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs fn after a short delay on another thread, so that the wait under
// test is already blocked when the event comes.
struct Later {
  explicit Later(std::function<void()> fn)
      : thread([fn] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          fn();
        }) {}
  ~Later() { thread.join(); }
  std::thread thread;
};

class IdleWait : public ::testing::Test {
 protected:
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
};

TEST_F(IdleWait, WakesOnARegisteredDescriptor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::AddWakeHandle(platform::FdHandle(fds[0]));
  const unsigned generation = platform::IdleGeneration();
  {
    Later writer([&] { ASSERT_EQ(write(fds[1], "x", 1), 1); });
    const auto start = Clock::now();
    platform::IdleWait(10000);
    EXPECT_GE(MsSince(start), 80);
    EXPECT_LT(MsSince(start), 5000);
  }
  EXPECT_NE(platform::IdleGeneration(), generation);

  // Its bytes are left for their reader: the next wait ends at once too,
  // and a local key wait does not look at the descriptor at all.
  auto start = Clock::now();
  platform::IdleWait(10000);
  EXPECT_LT(MsSince(start), 5000);
  start = Clock::now();
  platform::KeyWait(150);
  EXPECT_GE(MsSince(start), 140);

  platform::RemoveWakeHandle(platform::FdHandle(fds[0]));
  start = Clock::now();
  platform::IdleWait(150);
  EXPECT_GE(MsSince(start), 140);
  close(fds[0]);
  close(fds[1]);
}

// What the wait last saw of a descriptor stands in for a look of its own
// only just after a wait: for one it watched, found quiet, for under 10 ms.
TEST_F(IdleWait, TellsWhatItsLastLookFoundQuiet) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::AddWakeHandle(platform::FdHandle(fds[0]));
  bool seen = false;  // a busy machine may stop this thread for over 1 ms
  for (int i = 0; i < 20 && !seen; ++i) {
    platform::IdleWait(5);
    seen = platform::QuietAtWaitEnd(platform::FdHandle(fds[0]));
  }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(platform::QuietAtWaitEnd(platform::FdHandle(fds[1])));  // not watched
  std::this_thread::sleep_for(std::chrono::milliseconds(12));          // past the 10 ms it stands
  EXPECT_FALSE(platform::QuietAtWaitEnd(platform::FdHandle(fds[0])));

  ASSERT_EQ(write(fds[1], "x", 1), 1);
  platform::IdleWait(5);
  EXPECT_FALSE(platform::QuietAtWaitEnd(platform::FdHandle(fds[0])));
  platform::RemoveWakeHandle(platform::FdHandle(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

// The screen's draw, as a wait asks for it: at once after a quiet wait; put
// off in a burst (the last wait woken at once), and then made by the wait
// itself a few ms later when nothing more comes, long before its timeout.
std::vector<std::pair<bool, long long>> g_draw_asks;  // put off, ms since the test began
Clock::time_point g_draw_start;
int FakeDraw(bool put_off) {
  g_draw_asks.emplace_back(put_off, MsSince(g_draw_start));
  return put_off ? 50 : -1;
}

TEST_F(IdleWait, PutsTheDrawOffInABurstAndMakesItOnceItEnds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::AddWakeHandle(platform::FdHandle(fds[0]));
  platform::IdleWait(1);  // a wait that times out ends any burst before
  const platform::WaitConsole lent = platform::SetWaitConsole({.present_when_due = FakeDraw});
  g_draw_asks.clear();
  g_draw_start = Clock::now();
  platform::IdleWait(5);  // quiet: drawn at once
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  platform::IdleWait(1000);  // woken at once: a burst
  char byte;
  ASSERT_EQ(read(fds[0], &byte, 1), 1);
  const Clock::time_point burst_wait = Clock::now();
  platform::IdleWait(300);
  const long long waited = MsSince(burst_wait);
  platform::SetWaitConsole(lent);
  platform::RemoveWakeHandle(platform::FdHandle(fds[0]));
  close(fds[0]);
  close(fds[1]);
  std::string asks;
  for (const auto& [put_off, at] : g_draw_asks)
    asks += (put_off ? "off@" : "now@") + std::to_string(at) + " ";
  ASSERT_EQ(g_draw_asks.size(), 4u) << asks;
  EXPECT_FALSE(g_draw_asks[0].first);
  EXPECT_FALSE(g_draw_asks[1].first);
  EXPECT_TRUE(g_draw_asks[2].first);   // put off ...
  EXPECT_FALSE(g_draw_asks[3].first);  // ... and drawn by the wait itself
  EXPECT_LT(g_draw_asks[3].second - g_draw_asks[2].second, 50);
  EXPECT_GE(waited, 290);  // the wait went on after the draw
}

TEST_F(IdleWait, RunsItsTimeOutWithoutSpinningOnAnEndedInput) {
  // A child whose standard input is at its end: the wait must still sleep.
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    platform::IdleWait(0);  // leftovers of earlier tests (a removed watch) are taken here
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    for (int i = 0; i < 4; ++i) platform::IdleWait(50);
    const long long elapsed = MsSince(start);
    getrusage(RUSAGE_SELF, &after);
    const long long cpu_us = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000000LL +
                             (after.ru_utime.tv_usec - before.ru_utime.tv_usec) +
                             (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1000000LL +
                             (after.ru_stime.tv_usec - before.ru_stime.tv_usec);
    const bool ended = platform::console::InputEnded();
    _exit(elapsed >= 195 && cpu_us < 20000 && ended ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the wait ended early, spun or missed the end of input";
}

TEST(PcInterrupts, AnswerAsDos622WithAVgaColourDisplay) {
  struct Call {
    std::uint8_t interrupt;
    platform::Registers in;
    platform::Registers out;
  };
  using R = platform::Registers;
  const Call calls[] = {
      {0x21, R{0x3000, 0, 0, 0}, R{0x1606, 0, 0, 0}},                      // DOS 6.22
      {0x21, R{0x2B01, 0, 0x4445, 0x5351}, R{0x2BFF, 0, 0x4445, 0x5351}},  // no DESQview
      {0x21, R{0x2B01, 0, 0x1234, 0x5351}, R{0x2B01, 0, 0x1234, 0x5351}},  // not the check
      {0x21, R{0x3306, 0xFFFF, 0, 0}, R{0x3306, 0x1606, 0, 0}},            // true version
      {0x2F, R{0x1600, 0, 0, 0}, R{0x1600, 0, 0, 0}},                      // no Windows
      {0x2F, R{0x1680, 0, 0, 0}, R{0x1600, 0, 0, 0}},                      // slice released
      {0x10, R{0x1200, 0x0010, 0, 0}, R{0x1200, 0x0003, 0x0009, 0}},       // EGA info: colour
      {0x10, R{0x1130, 0x0000, 0, 0x7700}, R{0x1130, 0, 16, 0x7718}},      // 16-line cells
      {0x10, R{0x0F00, 0x1234, 0, 0}, R{0x5003, 0x1234, 0, 0}},            // mode 3, 80 columns
      {0x11, R{0, 0, 0, 0}, R{0x0020, 0, 0, 0}},                           // 80 x 25 colour
      {0x15, R{0x101A, 1, 2, 3}, R{0x101A, 1, 2, 3}},                      // no DESQview pause
      {0x21, R{0x4C00, 1, 2, 3}, R{0x4C00, 1, 2, 3}},                      // not answered
      {0x13, R{0x0201, 1, 2, 3}, R{0x0201, 1, 2, 3}},
  };
  for (const Call& c : calls) {
    R r = c.in;
    platform::Intr(c.interrupt, r);
    EXPECT_EQ(r.ax, c.out.ax) << std::hex << int{c.interrupt} << " " << c.in.ax;
    EXPECT_EQ(r.bx, c.out.bx) << std::hex << int{c.interrupt} << " " << c.in.ax;
    EXPECT_EQ(r.cx, c.out.cx) << std::hex << int{c.interrupt} << " " << c.in.ax;
    EXPECT_EQ(r.dx, c.out.dx) << std::hex << int{c.interrupt} << " " << c.in.ax;
  }
}

TEST(PcInterrupts, CursorShapeAndModeSet) {
  platform::Registers r;
  r.ax = 0x0100;
  r.cx = 0x2000;  // the hidden-cursor value
  platform::Intr(0x10, r);
  EXPECT_FALSE(platform::console::CursorVisible());
  r.ax = 0x0100;
  r.cx = 0x0E0F;
  platform::Intr(0x10, r);
  EXPECT_TRUE(platform::console::CursorVisible());

  platform::console::Window(1, 1, 80, 24);
  platform::console::GotoXY(5, 5);
  platform::console::Screen().Write("x");
  r.ax = 0x0003;
  platform::Intr(0x10, r);
  auto& screen = platform::console::Screen();
  EXPECT_EQ(screen.WindowBottom(), 25);
  EXPECT_EQ(screen.At(5, 5).ch, ' ');
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(platform::console::TextMode(), 3);
}

TEST(PcInterrupts, IdleCallsSleepBriefly) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = Clock::now();
  platform::Registers r;
  for (int i = 0; i < 5; ++i) {
    r.ax = 0x1680;
    platform::Intr(0x2F, r);
    platform::Intr(0x28, r);
  }
  getrusage(RUSAGE_SELF, &after);
  EXPECT_GE(MsSince(start), 5 * 2 * platform::kTimeSliceMs - 5);
  EXPECT_LT(after.ru_utime.tv_sec - before.ru_utime.tv_sec, 1);
}

}  // namespace
