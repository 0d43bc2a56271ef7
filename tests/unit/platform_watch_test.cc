// The watched files of the idle wait, as any system gives them: a file's
// doorbell wakes the wait and its neighbours' do not, rings before the
// news is taken wake it once, a write that rings nothing is found by the
// check, a bell is not taken from its owner, and the lock wait ends when
// its file goes and only then.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/waiting/doorbell.h"
#include "platform/waiting/idle_wait.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The DOS path of a host path: POSIX hosts have C: at their root, and
// Windows paths are DOS paths already.
#ifdef _WIN32
std::string Dos(const std::string& host) { return host; }
#else
std::string Dos(const std::string& host) { return "C:" + host; }
#endif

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

class WatchedFiles : public ::testing::Test {
 protected:
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  std::string dos_ = Dos(dir_);
};

// Appends a line to a file of the test's directory, as a node delivers one.
void Append(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << "x\r\n";
  ASSERT_TRUE(out.flush());
}

TEST_F(WatchedFiles, AWatchedFilesBellWakesItAndItsNeighboursDoNot) {
  platform::WatchFile(dos_ + "/nact2.dat");  // the file need not exist yet
  platform::TakeWatchedFileChange();
  {
    // Another node's message file, written and rung: slept through.
    Later other([&] {
      Append(dir_ + "/NACT1.DAT");
      platform::RingDoorbell(dos_ + "/NACT1.DAT");
    });
    const auto start = Clock::now();
    platform::IdleWait(400);
    EXPECT_GE(MsSince(start), 390);
  }
  EXPECT_FALSE(platform::TakeWatchedFileChange());
  {
    // Its own: letter case and the spelling of the directory do not matter.
    Later own([&] {
      Append(dir_ + "/NACT2.DAT");
      platform::RingDoorbell(dos_ + "/./NACT2.DAT");
    });
    const auto start = Clock::now();
    platform::IdleWait(10000);
    EXPECT_GE(MsSince(start), 80);
    EXPECT_LT(MsSince(start), 5000);
  }
  EXPECT_TRUE(platform::TakeWatchedFileChange());
  EXPECT_FALSE(platform::TakeWatchedFileChange());
  std::filesystem::remove(dir_ + "/NACT2.DAT");
}

// A ring carries nothing: rings that come before the last one's news was
// taken do not end a wait again, so a flood of them costs one look.
TEST_F(WatchedFiles, RingsBeforeTheNewsIsTakenDoNotWakeItAgain) {
  platform::WatchFile(dos_ + "/NACT3.DAT");
  platform::TakeWatchedFileChange();
  for (int i = 0; i < 50; ++i) platform::RingDoorbell(dos_ + "/NACT3.DAT");
  auto start = Clock::now();
  platform::IdleWait(10000);
  EXPECT_LT(MsSince(start), 5000);
  {
    Later again([&] { platform::RingDoorbell(dos_ + "/NACT3.DAT"); });
    start = Clock::now();
    platform::IdleWait(400);
    EXPECT_GE(MsSince(start), 390);
  }
  EXPECT_TRUE(platform::TakeWatchedFileChange());
  start = Clock::now();
  platform::IdleWait(300);
  EXPECT_GE(MsSince(start), 290);
  EXPECT_FALSE(platform::TakeWatchedFileChange());
}

// A writer that rings no bell (another build) is found by the check at the
// end of a wait, at most once a second; an absent file is no news.
TEST_F(WatchedFiles, AWriteWithoutARingIsFoundWithinASecond) {
  platform::WatchFile(dos_ + "/NACT4.DAT");
  platform::TakeWatchedFileChange();
  platform::IdleWait(1100);
  EXPECT_FALSE(platform::TakeWatchedFileChange());
  Append(dir_ + "/NACT4.DAT");
  const auto start = Clock::now();
  while (!platform::TakeWatchedFileChange() && MsSince(start) < 5000) platform::IdleWait(100);
  EXPECT_LT(MsSince(start), 1500);
}

TEST_F(WatchedFiles, WaitForFileGoneEndsWhenTheFileGoesAndOnlyThen) {
  const std::string lock = dir_ + "/NACT5.DAX";
  const std::string other = dir_ + "/NACT6.DAX";
  std::ofstream(lock) << "";
  std::ofstream(other) << "";
  {
    // Another file of the directory going leaves the wait running.
    Later neighbour([&] { std::filesystem::remove(other); });
    const auto start = Clock::now();
    EXPECT_FALSE(platform::WaitForFileGone(Dos(lock), 300));
    EXPECT_GE(MsSince(start), 290);
  }
  // Steps that run out keep their watch; the release ends the step at once.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(platform::WaitForFileGone(Dos(lock), 1));
  {
    Later release([&] { std::filesystem::remove(lock); });
    const auto start = Clock::now();
    EXPECT_TRUE(platform::WaitForFileGone(Dos(lock), 10000));
    EXPECT_GE(MsSince(start), 80);
    EXPECT_LT(MsSince(start), 5000);
  }
  // Gone already, and a lock taken again by another node (a new file).
  EXPECT_TRUE(platform::WaitForFileGone(Dos(lock), 10000));
  std::ofstream(lock) << "";
  {
    Later release([&] { std::filesystem::rename(lock, dir_ + "/moved"); });
    EXPECT_TRUE(platform::WaitForFileGone(Dos(lock), 10000));
  }
}

// A bell has one owner: while a live process holds it (here, this one)
// another open of it, in any spelling, gets none, and its rings still
// reach the owner.
TEST_F(WatchedFiles, ABellHeldByALiveProcessIsNotTakenFromIt) {
  platform::WatchFile(dos_ + "/NACT7.DAT");
  platform::TakeWatchedFileChange();
  EXPECT_FALSE(platform::OpenDoorbell(dos_ + "/./nact7.dat").Valid());
  platform::RingDoorbell(dos_ + "/nact7.dat");
  const auto start = Clock::now();
  platform::IdleWait(10000);
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_TRUE(platform::TakeWatchedFileChange());
}

}  // namespace
