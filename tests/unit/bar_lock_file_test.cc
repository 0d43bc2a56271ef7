// Lock files in a real directory: names, the wait and its stale rule, and
// exclusion between processes.
#include "bar/lock_file.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "bar_temp_dir.h"
#include "platform/dos_error.h"

namespace {

using bar_test::LordDirTest;

TEST(LockName, ReplacesTheLastCharacterOnly) {
  struct Case {
    const char* shared;
    const char* lock;
  };
  constexpr Case kCases[] = {
      {"QUORBAR.dat", "QUORBAR.daX"},   {"NACT3.DAT", "NACT3.DAX"},
      {"RESCAN12.NOW", "RESCAN12.NOX"}, {"INFO.5", "INFO.X"},
      {"INFO.17", "INFO.1X"},           {"INFO.149", "INFO.14X"},
      {"OUT.0", "OUT.X"},               {"PLAYER.DAT", "PLAYER.DAX"},
      {"D:\\chat\\nact7.dat", "D:\\chat\\nact7.daX"},
  };
  for (const Case& c : kCases) EXPECT_EQ(qb::LockName(c.shared), c.lock) << c.shared;
}

using LockFileTest = LordDirTest;

TEST_F(LockFileTest, LockCreatesAnEmptyFileAndUnlockRemovesIt) {
  qb::LockFile("NACT3.DAT");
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
  qb::LockFile("INFO.5");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(85));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  EXPECT_TRUE(Has("INFO.X"));  // taken again, now by this call
  EXPECT_EQ(platform::IoResult(), 0);
}

TEST_F(LockFileTest, FreeLockIsTakenWithoutWaiting) {
  const auto start = std::chrono::steady_clock::now();
  qb::LockFile("QUORBAR.dat");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9));
  EXPECT_TRUE(Has("QUORBAR.daX"));
}

TEST_F(LockFileTest, ReleasingAnAbsentLockDoesNothing) {
  qb::UnlockFile("NACT9.DAT");
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(LockFileTest, DirectoryOfTheLockNameFailsAsPending) {
  std::filesystem::create_directory(Host("NACT4.DAX"));
  EXPECT_FALSE(qb::FileExists("NACT4.DAX"));
  qb::LockFile("NACT4.DAT");  // returns instead of waiting for ever
  EXPECT_EQ(platform::IoResult(), platform::kAccessDenied);
  qb::UnlockFile("NACT4.DAT");  // a directory is no lock: left alone
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Host("NACT4.DAX")));
}

TEST_F(LockFileTest, MissingDirectoryFailsAsPathNotFound) {
  qb::LockFile("NOWHERE\\NACT1.DAT");
  EXPECT_EQ(platform::IoResult(), platform::kPathNotFound);
}

// Several nodes take and release one lock in a loop; inside the lock each
// creates a marker file exclusively, which fails if another holds it too.
TEST_F(LockFileTest, NeverTwoHoldersAtOnce) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 1000;
  const std::string marker = Host("INSIDE");
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      ::srand(static_cast<unsigned>(::getpid()));
      for (int round = 0; round < kRounds && status == 0; ++round) {
        qb::LockFile("NACT1.DAT");
        if (platform::PendingIoResult() != 0) status = 2;
        const int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) {
          status = 1;
        } else {
          ::close(fd);
          ::unlink(marker.c_str());
        }
        qb::UnlockFile("NACT1.DAT");
        if (platform::PendingIoResult() != 0) status = 3;
        ::usleep(static_cast<useconds_t>(100 + ::rand() % 400));
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: two holders, 2/3: a pending failure";
  }
  EXPECT_FALSE(Has("NACT1.DAX"));
}

}  // namespace
