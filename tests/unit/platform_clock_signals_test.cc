// Delays that survive signals, and the signal notes with their wake-up pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>

#include <cstdlib>

#include "platform/waiting/clock.h"
#include "platform/waiting/signals.h"

namespace {

bool Readable(int fd) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  return ::poll(&p, 1, 0) == 1;
}

void OnAlarm(int) {}

TEST(PlatformClock, DelaySleepsTheWholeTimeThroughSignals) {
  struct sigaction action {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: the sleep is interrupted
  ::sigaction(SIGALRM, &action, nullptr);
  struct itimerval timer {};
  timer.it_value.tv_usec = 20'000;
  timer.it_interval.tv_usec = 20'000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
  std::int64_t start = platform::MonotonicMs();
  platform::Delay(150);
  std::int64_t elapsed = platform::MonotonicMs() - start;
  timer = {};
  ::setitimer(ITIMER_REAL, &timer, nullptr);
  EXPECT_GE(elapsed, 150);
}

TEST(PlatformClock, TimeAndDateAreInRange) {
  platform::Date date = platform::GetDate();
  platform::TimeOfDay time = platform::GetTime();
  EXPECT_GE(date.year, 2024);
  EXPECT_TRUE(date.month >= 1 && date.month <= 12);
  EXPECT_TRUE(date.day >= 1 && date.day <= 31);
  EXPECT_TRUE(date.day_of_week >= 0 && date.day_of_week <= 6);
  EXPECT_TRUE(time.hour >= 0 && time.hour <= 23);
  EXPECT_TRUE(time.hundredths >= 0 && time.hundredths <= 99);
}

TEST(PlatformSignals, NotesWakeTheWaitAndAreTakenOnce) {
  platform::InstallSignalHandlers();
  int wake = platform::SignalWakeDescriptor();
  ASSERT_GE(wake, 0);
  platform::InstallSignalHandlers();
  EXPECT_EQ(platform::SignalWakeDescriptor(), wake);

  ::raise(SIGPIPE);  // ignored: the test goes on
  EXPECT_FALSE(platform::HangupReceived());
  EXPECT_FALSE(platform::TakeBreakSignal());

  ::raise(SIGINT);
  ::raise(SIGINT);
  EXPECT_TRUE(Readable(wake));
  EXPECT_TRUE(platform::TakeBreakSignal());
  EXPECT_FALSE(Readable(wake));  // drained, so an idle wait blocks again
  EXPECT_TRUE(platform::TakeBreakSignal());
  EXPECT_FALSE(platform::TakeBreakSignal());
  EXPECT_FALSE(platform::HangupReceived());
}

// The hang-up note lasts for the rest of the process, so it is raised in a
// child: the serial tests of this binary need a line that is still up.
TEST(PlatformSignals, TerminationIsAHangUpThatStays) {
  EXPECT_EXIT(
      {
        platform::InstallSignalHandlers();
        int wake = platform::SignalWakeDescriptor();
        ::raise(SIGTERM);
        bool woke = Readable(wake);
        bool noted = platform::HangupReceived();
        bool drained = !Readable(wake);
        bool stays = platform::HangupReceived();
        std::_Exit(woke && noted && drained && stays ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
