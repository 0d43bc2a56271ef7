// The lock file primitives the nodes' lock protocol stands on: a lock taken
// is marked by its live holder, a second take finds it taken, and a break
// clears only a lock that no live holder marks and that is still the file
// probed. Through the public calls, on every system.
#include <filesystem>
#include <string>

#include "platform/files/dos_error.h"
#include "platform/files/lock_files.h"
#include "platform_temp_dir.h"

namespace {

using platform::BreakResult;
using platform::LockProbe;

class PlatformLockFiles : public platform_test::TempDirTest {};

TEST_F(PlatformLockFiles, ATakenLockIsMarkedUntilItsRelease) {
  ASSERT_EQ(platform::TakeLockFile("NACT1.DAX"), 0);
  EXPECT_TRUE(std::filesystem::exists(Host("NACT1.DAX")));
  EXPECT_EQ(std::filesystem::file_size(Host("NACT1.DAX")), 0u);
  EXPECT_EQ(platform::ProbeLockFile("NACT1.DAX").kind, LockProbe::Kind::kLock);
  EXPECT_TRUE(platform::LockMarkedByHolder("NACT1.DAX"));
  EXPECT_EQ(platform::TakeLockFile("NACT1.DAX"), platform::kFileExists);

  // A live holder's lock is not broken, however long it has stood.
  int error = 0;
  const LockProbe probe = platform::ProbeLockFile("NACT1.DAX");
  EXPECT_EQ(platform::BreakStaleLock("NACT1.DAX", probe, "", &error), BreakResult::kHolderAlive);
  EXPECT_TRUE(std::filesystem::exists(Host("NACT1.DAX")));

  EXPECT_EQ(platform::ReleaseLockFile("NACT1.DAX"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("NACT1.DAX")));
  EXPECT_EQ(platform::ProbeLockFile("NACT1.DAX").kind, LockProbe::Kind::kAbsent);
  EXPECT_FALSE(platform::LockMarkedByHolder("NACT1.DAX"));
  // Free again: taken at once, and every held lock goes at the end.
  ASSERT_EQ(platform::TakeLockFile("NACT1.DAX"), 0);
  ASSERT_EQ(platform::TakeLockFile("NACT2.DAX"), 0);
  platform::ReleaseHeldLockFiles();
  EXPECT_FALSE(std::filesystem::exists(Host("NACT1.DAX")));
  EXPECT_FALSE(std::filesystem::exists(Host("NACT2.DAX")));
}

// A lock file nobody marks (its holder died) is broken when it is still
// the file probed; one that changed hands since is left for the next look.
TEST_F(PlatformLockFiles, AnUnmarkedLockIsBrokenOnlyWhileItIsTheOneProbed) {
  Put("NACT1.DAX", "");
  const LockProbe left = platform::ProbeLockFile("NACT1.DAX");
  ASSERT_EQ(left.kind, LockProbe::Kind::kLock);
  EXPECT_FALSE(platform::LockMarkedByHolder("NACT1.DAX"));

  Put("OTHER.DAX", "");
  int error = 0;
  EXPECT_EQ(platform::BreakStaleLock("OTHER.DAX", left, "", &error), BreakResult::kChanged);
  EXPECT_TRUE(std::filesystem::exists(Host("OTHER.DAX")));
  EXPECT_EQ(platform::BreakStaleLock("NACT1.DAX", left, "", &error), BreakResult::kBroken);
  EXPECT_FALSE(std::filesystem::exists(Host("NACT1.DAX")));
  EXPECT_EQ(platform::BreakStaleLock("NACT1.DAX", left, "", &error), BreakResult::kChanged);
  // The name is free for a take at once.
  EXPECT_EQ(platform::TakeLockFile("NACT1.DAX"), 0);
  EXPECT_EQ(platform::ReleaseLockFile("NACT1.DAX"), 0);
}

// What is no plain file at a lock's name is never taken for a lock.
TEST_F(PlatformLockFiles, ADirectoryAtTheNameIsNoLock) {
  MakeDir("NACT1.DAX");
  EXPECT_EQ(platform::ProbeLockFile("NACT1.DAX").kind, LockProbe::Kind::kNotALock);
  EXPECT_EQ(platform::TakeLockFile("NACT1.DAX"), platform::kAccessDenied);
  EXPECT_FALSE(platform::LockMarkedByHolder("NACT1.DAX"));
  int error = 0;
  const LockProbe probe = platform::ProbeLockFile("NACT1.DAX");
  EXPECT_EQ(platform::BreakStaleLock("NACT1.DAX", probe, "", &error), BreakResult::kFailed);
  EXPECT_EQ(error, platform::kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(Host("NACT1.DAX")));
}

}  // namespace
