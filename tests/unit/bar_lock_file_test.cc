// Lock files in a real directory: names, the wait and its stale rule, and
// exclusion between processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "bar_temp_dir.h"
#include "chatfiles/lock_file.h"
#include "door/terminal/door_output.h"
#include "door/terminal/link.h"
#include "door_terminal_fixture.h"
#include "platform/files/dos_error.h"
#include "platform/files/lock_files.h"
#include "platform/links/serial_port.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/signals.h"
#include "serial_pty_pair.h"

namespace {

using bar_test::LordDirTest;

TEST(LockName, ReplacesTheLastCharacterOnly) {
  struct Case {
    const char* shared;
    const char* lock;
  };
  constexpr Case kCases[] = {
      {"QUORBAR.dat", "QUORBAR.daX"},
      {"NACT3.DAT", "NACT3.DAX"},
      {"RESCAN12.NOW", "RESCAN12.NOX"},
      {"INFO.5", "INFO.X"},
      {"INFO.17", "INFO.1X"},
      {"INFO.149", "INFO.14X"},
      {"OUT.0", "OUT.X"},
      {"PLAYER.DAT", "PLAYER.DAX"},
      {"D:\\chat\\nact7.dat", "D:\\chat\\nact7.daX"},
  };
  for (const Case& c : kCases) EXPECT_EQ(qb::LockName(c.shared), c.lock) << c.shared;
}

using LockFileTest = LordDirTest;

TEST_F(LockFileTest, LockCreatesAnEmptyFileAndUnlockRemovesIt) {
  EXPECT_TRUE(qb::LockFile("NACT3.DAT"));
  EXPECT_EQ(platform::IoResult(), 0);
  ASSERT_TRUE(Has("NACT3.DAX"));
  EXPECT_EQ(Get("NACT3.DAX"), "");
  qb::UnlockFile("NACT3.DAT");
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_FALSE(Has("NACT3.DAX"));
}

TEST_F(LockFileTest, StaleLockIsClearedAfterNineWaits) {
  Put("INFO.X", "");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(qb::LockFile("INFO.5"));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(85));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  EXPECT_TRUE(Has("INFO.X"));  // taken again, now by this call
  EXPECT_EQ(platform::IoResult(), 0);
}

TEST_F(LockFileTest, FreeLockIsTakenWithoutWaiting) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(qb::LockFile("QUORBAR.dat"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9));
  EXPECT_TRUE(Has("QUORBAR.daX"));
}

TEST_F(LockFileTest, ReleasingAnAbsentLockDoesNothing) {
  qb::UnlockFile("NACT9.DAT");
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// Names that can never become a lock: the wait ends at once with access
// denied, nothing is followed, created or deleted, and the release leaves the
// name alone.
TEST_F(LockFileTest, PlantedNamesEndTheWaitWithAccessDenied) {
  const std::string outside = Host("outside");
  MakeDir("outside");
  struct Row {
    const char* what;
    std::function<void(const std::string&)> plant;
  };
  const Row rows[] = {
      {"symlink to a file",
       [&](const std::string& at) {
         Put("outside/secret", "keep");
         std::filesystem::create_symlink(outside + "/secret", at);
       }},
      {"dangling symlink",
       [&](const std::string& at) { std::filesystem::create_symlink(outside + "/new", at); }},
      {"FIFO", [&](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
      {"directory", [&](const std::string& at) { std::filesystem::create_directory(at); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string lock = Host("NACT4.DAX");
    row.plant(lock);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qb::LockFile("NACT4.DAT"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(platform::IoResult(), platform::kAccessDenied);
    qb::UnlockFile("NACT4.DAT");
    EXPECT_EQ(platform::IoResult(), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(lock)));
    EXPECT_FALSE(Has("outside/new"));
    if (Has("outside/secret")) {
      EXPECT_EQ(Get("outside/secret"), "keep");
    }
    std::filesystem::remove(lock);
  }
}

// The lock of a holder that is alive is waited for as long as it stays,
// however slow the holder is.
TEST_F(LockFileTest, LiveHolderKeepsItsLock) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const bool taken = qb::LockFile("NACT2.DAT");
    struct stat own {};
    const bool looked = ::lstat(Host("NACT2.DAX").c_str(), &own) == 0;
    ::write(ready[1], "x", 1);
    ::usleep(400 * 1000);
    struct stat later {};
    const bool still_there =
        ::lstat(Host("NACT2.DAX").c_str(), &later) == 0 && later.st_ino == own.st_ino;
    // Its release is the waiter's take (the waiter may take the name anew
    // before this process could look at it again).
    qb::UnlockFile("NACT2.DAT");
    ::_exit(taken && looked && still_there ? 0 : 1);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(qb::LockFile("NACT2.DAT"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder lost its lock";
  qb::UnlockFile("NACT2.DAT");
  ::close(ready[0]);
  ::close(ready[1]);
}

// A holder that died holding its lock leaves it unmarked: stale after nine waits.
TEST_F(LockFileTest, LockOfADeadHolderIsClearedAfterNineWaits) {
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) ::_exit(qb::LockFile("NACT2.DAT") ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(Has("NACT2.DAX"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(qb::LockFile("NACT2.DAT"));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(85));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  qb::UnlockFile("NACT2.DAT");
}

// A take that has other work to do: a live holder's lock is given up on
// (at once, or once the patience has passed), a free one is taken, and a
// dead holder's is cleared by the stale rule unless only one look is asked.
TEST_F(LockFileTest, ATakeUnlessHeldGivesUpOnALiveHolderOnly) {
  using qb::LockTry;
  EXPECT_EQ(qb::LockFileUnlessHeld("NACT7.DAT", qb::kOneLook), LockTry::kTaken);
  qb::UnlockFile("NACT7.DAT");

  // Live: a held lock file with its holder's mark (this test's descriptor).
  const int live = ::open(Host("NACT8.DAX").c_str(), O_RDONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_SH), 0);
  for (int patience : {qb::kOneLook, 0, 60}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qb::LockFileUnlessHeld("NACT8.DAT", patience), LockTry::kHeld) << patience;
    const auto waited = std::chrono::steady_clock::now() - start;
    // The patience is kept on the platform's millisecond clock, which may
    // have been read just before its next tick.
    EXPECT_GE(waited, std::chrono::milliseconds(patience < 0 ? 0 : patience - 1)) << patience;
    // Given up on, not waited out: bounded generously, for a loaded machine.
    EXPECT_LT(waited, std::chrono::milliseconds(patience + 2000)) << patience;
  }
  EXPECT_TRUE(Has("NACT8.DAX"));
  EXPECT_EQ(platform::IoResult(), 0);
  ::close(live);

  // Dead: the mark went with its holder.
  EXPECT_EQ(qb::LockFileUnlessHeld("NACT8.DAT", qb::kOneLook), LockTry::kHeld);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(qb::LockFileUnlessHeld("NACT8.DAT", 0), LockTry::kTaken);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(85));
  qb::UnlockFile("NACT8.DAT");
  EXPECT_FALSE(Has("NACT8.DAX"));
}

// A node that ends while it holds a lock (a run-time error inside a locked
// access) releases it on the way out, unlike a holder that dies.
TEST_F(LockFileTest, AnEndWhileHoldingALockReleasesIt) {
  EXPECT_EXIT(
      {
        if (qb::LockFile("NACT2.DAT") && qb::LockFile("INFO.5")) platform::RunError(5);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(5), "");
  EXPECT_FALSE(Has("NACT2.DAX"));
  EXPECT_FALSE(Has("INFO.X"));
}

// A lock that is no longer the one this node made (broken and taken anew by
// another) is left to its new holder. A breaker sees the lock through nine
// waits of 10 ms before it breaks it, so the lock is older than that first.
TEST_F(LockFileTest, ReleaseLeavesALockThatIsNotItsOwn) {
  ASSERT_TRUE(qb::LockFile("NACT6.DAT"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::filesystem::remove(Host("NACT6.DAX"));
  Put("NACT6.DAX", "");
  qb::UnlockFile("NACT6.DAT");
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_TRUE(Has("NACT6.DAX"));
}

// A stale lock that may not be deleted (another user's, in a sticky
// directory) ends the wait with access denied instead of lasting for ever.
TEST_F(LockFileTest, StaleLockThatMayNotBeDeletedEndsTheWait) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a lock owned by another user";
  MakeDir("sticky");
  std::filesystem::permissions(dir_, std::filesystem::perms(0711));
  std::filesystem::permissions(Host("sticky"), std::filesystem::perms(01777));
  Put("sticky/NACT1.DAX", "");  // root's
  const pid_t waiter = ::fork();
  ASSERT_GE(waiter, 0);
  if (waiter == 0) {
    if (::setuid(65534) != 0) ::_exit(2);
    ::alarm(5);
    const bool taken = qb::LockFile("sticky\\NACT1.DAT");
    ::_exit(!taken && platform::IoResult() == platform::kAccessDenied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
  ASSERT_TRUE(WIFEXITED(status)) << "the wait did not end";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Has("sticky/NACT1.DAX"));
}

// A termination signal ends a lock wait as a lost carrier ends the session.
TEST_F(LockFileTest, TerminationEndsALockWait) {
  ASSERT_TRUE(qb::LockFile("NACT7.DAT"));  // held, alive, for the whole test
  EXPECT_EXIT(
      {
        platform::InstallSignalHandlers();
        ::alarm(5);
        std::thread([] {
          ::usleep(150 * 1000);
          ::kill(::getpid(), SIGTERM);
        }).detach();
        (void)qb::LockFile("NACT7.DAT");  // the signal ends the wait with the program
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  qb::UnlockFile("NACT7.DAT");
}

TEST_F(LockFileTest, MissingDirectoryFailsAsPathNotFound) {
  EXPECT_FALSE(qb::LockFile("NOWHERE\\NACT1.DAT"));
  EXPECT_EQ(platform::IoResult(), platform::kPathNotFound);
}

// Nodes that take and release NACT1.DAT in a loop; inside the lock each
// creates a marker file exclusively, which fails if another holds it too.
// hold_us(round): how long a node keeps the lock, rest_us(): how long it
// waits before the next round (0: not at all).
void RunHolders(int processes, int rounds, const std::string& marker,
                const std::function<useconds_t(int)>& hold_us,
                const std::function<useconds_t()>& rest_us) {
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      ::srand(static_cast<unsigned>(::getpid()));
      for (int round = 0; round < rounds && status == 0; ++round) {
        if (!qb::LockFile("NACT1.DAT")) status = 2;
        const int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) status = 1;
        if (const useconds_t hold = hold_us(round); hold > 0) ::usleep(hold);
        if (fd >= 0) {
          ::close(fd);
          ::unlink(marker.c_str());
        }
        qb::UnlockFile("NACT1.DAT");
        if (platform::PendingIoResult() != 0) status = 3;
        if (const useconds_t rest = rest_us(); rest > 0) ::usleep(rest);
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: two holders, 2: a lock not taken, 3: a failure pending after the release";
  }
}

// Holders that keep their lock longer than nine waits, now and then: no
// waiter breaks a lock whose holder is alive, so there is never a second
// holder.
TEST_F(LockFileTest, SlowHoldersAreNeverJoinedByASecond) {
  RunHolders(
      3, 12, Host("INSIDE"),
      [](int round) {
        return static_cast<useconds_t>(round % 3 == 0 ? 150000 : 1000 + ::rand() % 5000);
      },
      [] { return useconds_t{0}; });
  EXPECT_FALSE(Has("NACT1.DAX"));
}

// Several nodes take and release one lock in a loop, briefly and often.
TEST_F(LockFileTest, NeverTwoHoldersAtOnce) {
  RunHolders(
      4, 1000, Host("INSIDE"), [](int) { return useconds_t{0}; },
      [] { return static_cast<useconds_t>(100 + ::rand() % 400); });
  EXPECT_FALSE(Has("NACT1.DAX"));
}

// A caller on COM1 of the node that waits for a lock.
class LockWaitCallerTest : public LordDirTest {
 protected:
  void SetUp() override {
    LordDirTest::SetUp();
    ASSERT_TRUE(pty.ok());
    SkipAfterHangupSignal();
    ResetDoorAndConsole();
    qb::InitSerialLayer();
    qb::door.caller.comPort = 1;
    qb::door.caller.baudRate = 38400;
    qb::SelectInternal();
    qb::OpenSessionLink();
    ASSERT_TRUE(qb::LinkOpenSucceeded());
  }
  void TearDown() override {
    qb::CloseSessionLink();
    platform::ComClose(1);
    LordDirTest::TearDown();
  }
  SerialPtyPair pty{1};
};

// A lock wait is a wait: what the node drew for its caller before it (a line
// not yet ended) reaches the caller while the lock is still held. The holder,
// alive, keeps the lock for up to a second and gives it up as soon as the
// caller has the line; it tells whether the line came in time.
TEST_F(LockWaitCallerTest, OutputDrawnBeforeALockWaitReachesTheCallerFirst) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const bool taken = platform::TakeLockFile("NACT2.DAX") == 0;
    ::write(ready[1], "x", 1);
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (seen.find("Half a line") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
      seen += pty.Receive(1, 50);
    }
    (void)platform::ReleaseLockFile("NACT2.DAX");  // the child's exit tells the outcome
    ::_exit(taken && seen.find("Half a line") != std::string::npos ? 0 : 1);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  qb::DoorWrite("Half a line");
  EXPECT_TRUE(qb::LockFile("NACT2.DAT"));
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the line came only after the wait";
  qb::UnlockFile("NACT2.DAT");
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
