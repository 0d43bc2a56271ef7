// DOS paths resolved in a real temporary directory: letter case, drives,
// roots, "." and "..", and the codes of what is missing.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/host_path.h"
#include "platform/files/io_result.h"
#include "platform/files/path_problem.h"
#include "platform/files/text_file.h"
#include "platform_temp_dir.h"

namespace {

using platform::CurrentDosDirectory;
using platform::ResolveExisting;
using platform::ResolveForCreate;

class PlatformPaths : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MakeDir("Lord/Sub");
    Put("Lord/Player.Dat", "p");
    ::setenv("QUORBAR_DRIVE_D", dir_.c_str(), 1);
  }
};

TEST_F(PlatformPaths, ExistingNamesMatchIgnoringCase) {
  struct Case {
    const char* dos;
    const char* host;  // relative to the temporary directory
  };
  const Case cases[] = {
      {"D:\\LORD\\PLAYER.DAT", "Lord/Player.Dat"},
      {"d:\\lord\\player.dat", "Lord/Player.Dat"},
      {"D:/Lord/Player.Dat", "Lord/Player.Dat"},
      {"D:\\LORD\\.\\SUB\\..\\PLAYER.DAT", "Lord/Player.Dat"},
      {"D:\\\\LORD\\\\PLAYER.DAT", "Lord/Player.Dat"},
      {"D:\\LORD\\", "Lord"},
      {"D:\\LORD\\SUB\\", "Lord/Sub"},
  };
  for (const Case& c : cases) {
    platform::HostPath path = ResolveExisting(c.dos);
    EXPECT_EQ(path.error, 0) << c.dos;
    EXPECT_EQ(path.host, Host(c.host)) << c.dos;
  }
  // The same names through the default C: drive (the host root).
  EXPECT_EQ(ResolveExisting(Dos("LORD\\PLAYER.DAT")).host, Host("Lord/Player.Dat"));
}

TEST_F(PlatformPaths, ExactSpellingWinsOverCaseVariants) {
  Put("Lord/player.dat", "q");
  EXPECT_EQ(ResolveExisting("D:\\Lord\\player.dat").host, Host("Lord/player.dat"));
  EXPECT_EQ(ResolveExisting("D:\\Lord\\Player.Dat").host, Host("Lord/Player.Dat"));
  // No exact match: the first variant in name order, whatever the host's order.
  EXPECT_EQ(ResolveExisting("D:\\Lord\\PLAYER.DAT").host, Host("Lord/Player.Dat"));
}

// A directory searched once is kept listed; what others create, rename and
// delete there afterwards must show at the next lookup.
TEST_F(PlatformPaths, ListedDirectoriesFollowLaterChanges) {
  EXPECT_EQ(ResolveExisting("D:\\LORD\\NACT1.DAT").error, 2);
  Put("Lord/nact1.dat", "x");
  EXPECT_EQ(ResolveExisting("D:\\LORD\\NACT1.DAT").host, Host("Lord/nact1.dat"));
  std::filesystem::rename(Host("Lord/nact1.dat"), Host("Lord/Nact1.Dat"));
  EXPECT_EQ(ResolveExisting("D:\\LORD\\NACT1.DAT").host, Host("Lord/Nact1.Dat"));
  Put("Lord/NACT1.dat", "y");  // a second variant, earlier in byte order
  EXPECT_EQ(ResolveExisting("D:\\LORD\\nact1.DAT").host, Host("Lord/NACT1.dat"));
  std::filesystem::remove(Host("Lord/NACT1.dat"));
  std::filesystem::remove(Host("Lord/Nact1.Dat"));
  EXPECT_EQ(ResolveExisting("D:\\LORD\\NACT1.DAT").error, 2);
  // A listed directory that goes away and comes back is listed anew.
  std::filesystem::remove_all(Host("Lord/Sub"));
  EXPECT_EQ(ResolveExisting("D:\\LORD\\SUB\\X").error, 3);
  MakeDir("Lord/sub");
  Put("Lord/sub/x", "z");
  EXPECT_EQ(ResolveExisting("D:\\LORD\\SUB\\X").host, Host("Lord/sub/x"));
}

// A directory whose handle is kept (one named as it is spelled on disk) is
// replaced: its files are found, and created, in the new one at once, never
// in the one that went away.
TEST_F(PlatformPaths, AReplacedDirectoryIsTheNewOneAtOnce) {
  Put("Lord/3rdparty.dat", "old");
  ASSERT_EQ(ResolveExisting("D:\\Lord\\3rdparty.dat").error, 0);
  std::filesystem::remove_all(Host("Lord"));
  MakeDir("Lord");
  Put("Lord/3rdparty.dat", "new");
  platform::TextFile list("D:\\Lord\\3rdparty.dat");
  list.Reset();
  ASSERT_EQ(platform::IoResult(), 0);
  std::string line;
  list.ReadLine(line);
  EXPECT_EQ(line, "new");
  list.Close();
  std::filesystem::remove_all(Host("Lord"));
  MakeDir("Lord");
  platform::TextFile created("D:\\Lord\\NACT1.DAT");
  created.Rewrite();
  ASSERT_EQ(platform::IoResult(), 0);
  created.Close();
  EXPECT_TRUE(std::filesystem::exists(Host("Lord/NACT1.DAT")));
}

// A forked child that looks names up must not take the parent's events.
TEST_F(PlatformPaths, AChildsLookupsLeaveTheParentsListingCurrent) {
  EXPECT_EQ(ResolveExisting("D:\\LORD\\NACT7.DAT").error, 2);
  const pid_t child = ::fork();
  if (child == 0) {
    for (int i = 0; i < 50; ++i) {
      Put("Lord/scratch" + std::to_string(i), "x");
      (void)ResolveExisting("D:\\LORD\\NACT7.DAT");
    }
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  Put("Lord/nact7.dat", "x");
  EXPECT_EQ(ResolveExisting("D:\\LORD\\NACT7.DAT").host, Host("Lord/nact7.dat"));
  EXPECT_EQ(ResolveExisting("D:\\LORD\\SCRATCH49").host, Host("Lord/scratch49"));
}

TEST_F(PlatformPaths, MissingPartsGiveTheirCodes) {
  Put("Lord/File.txt", "x");
  struct Case {
    const char* dos;
    int existing;  // ResolveExisting
    int create;    // ResolveForCreate
  };
  const Case cases[] = {
      {"D:\\LORD\\NOFILE.DAT", 2, 0},
      {"D:\\NODIR\\PLAYER.DAT", 3, 3},
      {"D:\\LORD\\FILE.TXT\\X", 3, 3},  // a file where a directory is wanted
      {"D:\\LORD\\FILE.TXT\\", 3, 3},
      {"D:\\..\\PLAYER.DAT", 3, 3},  // never above the drive's root
      {"Q:\\PLAYER.DAT", 3, 3},      // unmapped drive
      {"Q:PLAYER.DAT", 3, 3},
      {"1:\\X", 3, 3},
      {"", 2, 3},
  };
  ::unsetenv("QUORBAR_DRIVE_Q");
  for (const Case& c : cases) {
    platform::HostPath existing = ResolveExisting(c.dos);
    EXPECT_EQ(existing.error, c.existing) << c.dos;
    if (existing.error != 0) {
      EXPECT_TRUE(existing.host.empty()) << c.dos;
    }
    EXPECT_EQ(ResolveForCreate(c.dos).error, c.create) << c.dos;
  }
  std::string with_nul("D:\\LORD\\PLAYER.DAT\0.txt", 23);
  EXPECT_EQ(ResolveExisting(with_nul).error, 2);
}

TEST_F(PlatformPaths, CreateTakesTheSpellingOnDisk) {
  EXPECT_EQ(ResolveForCreate("D:\\LORD\\PLAYER.DAT").host, Host("Lord/Player.Dat"));
  EXPECT_EQ(ResolveForCreate("D:\\LORD\\NACT3.DAT").host, Host("Lord/NACT3.DAT"));
  EXPECT_EQ(ResolveForCreate("d:\\lord\\nact3.dat").host, Host("Lord/nact3.dat"));
}

TEST_F(PlatformPaths, RootsAndRelativePaths) {
  ASSERT_EQ(platform::ChangeWorkingDirectory(Host("Lord")), 0);
  EXPECT_EQ(ResolveExisting("C:\\").host, "/");
  EXPECT_EQ(ResolveExisting("D:\\").host, dir_);
  EXPECT_EQ(ResolveExisting("D:").host, Host("Lord"));  // current directory of D:
  // The working directory lies on D:, so "\" is D:'s root.
  EXPECT_EQ(ResolveExisting("\\LORD\\PLAYER.DAT").host, Host("Lord/Player.Dat"));
  EXPECT_EQ(ResolveExisting("\\").host, dir_);
  EXPECT_EQ(ResolveExisting("player.dat").host, "./Player.Dat");
  EXPECT_EQ(ResolveExisting("SUB\\..\\PLAYER.DAT").host, "./Player.Dat");
  EXPECT_EQ(ResolveExisting("..\\LORD\\PLAYER.DAT").host, Host("Lord/Player.Dat"));
  EXPECT_EQ(ResolveExisting("..\\..\\X").error, 3);
  // "X:name" is relative to the current directory only on the current drive.
  EXPECT_EQ(ResolveExisting("D:PLAYER.DAT").host, Host("Lord/Player.Dat"));
  ::setenv("QUORBAR_DRIVE_E", Host("Lord/Sub").c_str(), 1);
  Put("Lord/Sub/Note.txt", "n");
  EXPECT_EQ(ResolveExisting("E:NOTE.TXT").host, Host("Lord/Sub/Note.txt"));
  EXPECT_EQ(ResolveExisting("E:PLAYER.DAT").error, 2);
}

TEST_F(PlatformPaths, DriveRootsFromTheEnvironment) {
  EXPECT_EQ(platform::DriveRoot('c'), "/");
  EXPECT_EQ(platform::DriveRoot('D'), dir_);
  ::setenv("QUORBAR_DRIVE_F", (dir_ + "//").c_str(), 1);
  EXPECT_EQ(platform::DriveRoot('f'), dir_);
  ::unsetenv("QUORBAR_DRIVE_G");
  EXPECT_EQ(platform::DriveRoot('G'), "");
  ::setenv("QUORBAR_DRIVE_C", Host("Lord").c_str(), 1);
  EXPECT_EQ(ResolveExisting("C:\\PLAYER.DAT").host, Host("Lord/Player.Dat"));
}

TEST_F(PlatformPaths, CurrentDirectoryUsesTheLongestDrivePrefix) {
  ASSERT_EQ(platform::ChangeWorkingDirectory(Host("Lord/Sub")), 0);
  EXPECT_EQ(CurrentDosDirectory(), "D:\\Lord\\Sub");
  ::setenv("QUORBAR_DRIVE_E", Host("Lord").c_str(), 1);
  EXPECT_EQ(CurrentDosDirectory(), "E:\\Sub");
  // A mapping that is only a name prefix of the directory does not count.
  ::setenv("QUORBAR_DRIVE_F", Host("Lord/Su").c_str(), 1);
  EXPECT_EQ(CurrentDosDirectory(), "E:\\Sub");
  ASSERT_EQ(platform::ChangeWorkingDirectory(Host("Lord")), 0);
  EXPECT_EQ(CurrentDosDirectory(), "E:\\");
  ::unsetenv("QUORBAR_DRIVE_D");
  ::unsetenv("QUORBAR_DRIVE_E");
  std::string expected = Dos();
  EXPECT_EQ(CurrentDosDirectory(), expected + "\\Lord");
}

TEST_F(PlatformPaths, DriveMappedThroughALinkMatchesTheWorkingDirectory) {
  std::filesystem::create_directory_symlink(Host("Lord"), Host("link"));
  ::setenv("QUORBAR_DRIVE_E", Host("link").c_str(), 1);
  ASSERT_EQ(platform::ChangeWorkingDirectory(Host("Lord/Sub")), 0);
  EXPECT_EQ(CurrentDosDirectory(), "E:\\Sub");
  EXPECT_EQ(ResolveExisting("\\PLAYER.DAT").host, Host("link/Player.Dat"));
}

}  // namespace

namespace {

// What keeps a path from its file, in the host's terms: the drive setting to
// make, the host directory to create (spelled as far as it exists), the
// system's reason an open fails.
TEST_F(PlatformPaths, ProblemsNameWhatToMend) {
  ::setenv("QUORBAR_DRIVE_E", (dir_ + "/gone").c_str(), 1);
  struct Case {
    const char* dos;
    std::string directory, open;  // "" for no problem
  };
  const Case cases[] = {
      {"D:\\LORD", "", dir_ + "/Lord: Is a directory"},
      {"D:\\lord\\player.dat", dir_ + "/Lord/Player.Dat does not exist: create it", ""},
      {"D:\\lord\\new\\chat", dir_ + "/Lord/new/chat does not exist: create it",
       dir_ + "/Lord/new/chat: No such file or directory"},
      {"F:\\CHAT", "F: is not set up: set QUORBAR_DRIVE_F to its host directory",
       "F: is not set up: set QUORBAR_DRIVE_F to its host directory"},
      {"E:\\", "E: is QUORBAR_DRIVE_E=" + dir_ + "/gone, which does not exist",
       "E: is QUORBAR_DRIVE_E=" + dir_ + "/gone, which does not exist"},
      {"LORD\\SUB", "", dir_ + "/Lord/Sub: Is a directory"},
      {"D:\\NEW\\", dir_ + "/NEW does not exist: create it",
       dir_ + "/NEW: No such file or directory"},
      {"nothere.dat", dir_ + "/nothere.dat does not exist: create it",
       dir_ + "/nothere.dat: No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DirectoryProblem(c.dos), c.directory) << c.dos;
    EXPECT_EQ(platform::OpenProblem(c.dos), c.open) << c.dos;
  }
  EXPECT_EQ(platform::DriveProblem("\\LORD\\PLAYER.DAT"), "");
  // A directory only ever looked up (LORD's) is to be found, not made.
  EXPECT_EQ(platform::LookedUpDirectoryProblem("D:\\lord\\nosub\\"),
            dir_ + "/Lord/nosub was not found: check the path");
  EXPECT_EQ(platform::LookedUpDirectoryProblem("D:\\lord\\"), "");
  EXPECT_EQ(platform::LookedUpDirectoryProblem("F:\\LORD\\"),
            "F: is not set up: set QUORBAR_DRIVE_F to its host directory");
}

}  // namespace
