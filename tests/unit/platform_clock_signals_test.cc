// Delays that survive signals, and the signal notes of a door and of a
// service with their one wake-up pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/descriptor_posix.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/service_wait.h"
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

TEST(PlatformSignals, NotesWakeTheWaitAndAreTakenOnce) {
  platform::InstallSignalHandlers();
  int wake = platform::Fd(platform::SignalWakeHandle());
  ASSERT_GE(wake, 0);
  platform::InstallSignalHandlers();
  EXPECT_EQ(platform::Fd(platform::SignalWakeHandle()), wake);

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
TEST(PlatformSignals, HangUpAndTerminationAreAHangUpThatStays) {
  for (const int signal_number : {SIGHUP, SIGTERM}) {
    EXPECT_EXIT(
        {
          platform::InstallSignalHandlers();
          int wake = platform::Fd(platform::SignalWakeHandle());
          ::raise(signal_number);
          bool woke = Readable(wake);
          bool noted = platform::HangupReceived();
          bool drained = !Readable(wake);
          bool stays = platform::HangupReceived();
          bool no_stop = !platform::StopRequested();
          std::_Exit(woke && noted && drained && stays && no_stop ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << strsignal(signal_number);
  }
}

// A service's stop signals end its wait at once and are no hang-up or break;
// SIGPIPE stays ignored.
TEST(PlatformSignals, ServiceStopsForTerminationAndInterrupt) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    EXPECT_EXIT(
        {
          platform::InstallStopSignals();
          const int wake = platform::Fd(platform::SignalWakeHandle());
          ::raise(SIGPIPE);
          bool quiet = !platform::StopRequested() && !Readable(wake);
          ::raise(signal_number);
          const std::int64_t start = platform::MonotonicMs();
          const platform::Woken woken =
              platform::WaitForEvents(platform::Handle(), false, platform::Handle(), 10'000);
          bool prompt = platform::MonotonicMs() - start < 5'000;
          bool nothing_else = !woken.brokerReadable && !woken.brokerWritable && !woken.bell;
          bool drained = !Readable(wake);
          bool stop = platform::StopRequested();
          bool only_stop = !platform::HangupReceived() && !platform::TakeBreakSignal();
          std::_Exit(quiet && prompt && nothing_else && drained && stop && only_stop ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << strsignal(signal_number);
  }
}

// The stop is not restarted over: a blocking call (a connect) ends for it.
// A timer keeps sending it, so one that comes before the read starts does
// not leave the read waiting.
TEST(PlatformSignals, ServiceStopEndsABlockingCall) {
  EXPECT_EXIT(
      {
        platform::InstallStopSignals();
        ::alarm(5);  // a read that the stop does not end fails the test
        int ends[2];
        if (::pipe(ends) != 0) std::_Exit(2);
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGTERM;
        timer_t timer;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) std::_Exit(2);
        itimerspec every{};
        every.it_value.tv_nsec = 20'000'000;
        every.it_interval.tv_nsec = 20'000'000;
        ::timer_settime(timer, 0, &every, nullptr);
        char byte;
        const ssize_t got = ::read(ends[0], &byte, 1);
        std::_Exit(got < 0 && errno == EINTR && platform::StopRequested() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A forked child's signals wake the child alone.
TEST(PlatformSignals, AForkedChildHasAWakeUpOfItsOwn) {
  platform::InstallSignalHandlers();
  const int wake = platform::Fd(platform::SignalWakeHandle());
  while (platform::TakeBreakSignal()) {
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Noted, and left in the pipe: a shared pipe would wake the parent.
    const int own = platform::Fd(platform::SignalWakeHandle());
    ::raise(SIGINT);
    ::_exit(own >= 0 && Readable(own) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(Readable(wake));
  EXPECT_FALSE(platform::TakeBreakSignal());
}

// The descriptors of the pipe whose read end is `fd`, both ends.
std::vector<int> EndsOfPipe(int fd) {
  namespace fs = std::filesystem;
  const std::string target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
  std::vector<int> ends;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).string() == target) {
      ends.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return ends;
}

bool SameMask(const sigset_t& a, const sigset_t& b) {
  for (int n = 1; n < NSIG; ++n) {
    if (sigismember(&a, n) != sigismember(&b, n)) return false;
  }
  return true;
}

// A program started from a door or a service inherits no blocked signal
// and no end of the pipe.
TEST(PlatformSignals, AStartedProgramInheritsNoMaskAndNoPipe) {
  const auto check = [](void (*install)()) {
    sigset_t before, after;
    ::sigprocmask(SIG_BLOCK, nullptr, &before);
    install();
    ::sigprocmask(SIG_BLOCK, nullptr, &after);
    if (!SameMask(before, after)) return false;
    const std::vector<int> ends = EndsOfPipe(platform::Fd(platform::SignalWakeHandle()));
    if (ends.size() != 2) return false;
    for (const int end : ends) {
      if ((::fcntl(end, F_GETFD) & FD_CLOEXEC) == 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(check(platform::InstallSignalHandlers));
  EXPECT_EXIT(std::_Exit(check(platform::InstallStopSignals) ? 0 : 1), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
