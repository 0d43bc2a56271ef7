// Doorbells as sockets in the file's directory: any length of directory,
// the directory's write bits decide who may ring, an abandoned bell is
// replaced and anything else at its name is left alone, and the end of the
// program removes only the bells that are still its own.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/descriptor_posix.h"
#include "platform/files/host_path.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/waiting/doorbell.h"
#include "platform/waiting/wait_hooks.h"
#include "platform_temp_dir.h"

namespace {

class Doorbell : public platform_test::TempDirTest {
 protected:
  void TearDown() override {
    platform::RemoveDoorbells();
    TempDirTest::TearDown();
  }
  static bool Rung(int fd, int wait_ms = 1000) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, wait_ms) == 1;
  }
  static bool IsSocket(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }
};

// A socket bound at path, as another live process would hold a bell.
int BindAt(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  return fd;
}

std::string FirstLine(const std::string& dos_path) {
  platform::TextFile file(dos_path);
  file.Reset();
  std::string line;
  if (platform::IoResult() == 0) file.ReadLine(line);
  return line;
}

// A ring came by its bell's path, so until the process waits again the
// bell's directory is used without a look at that path; the next wait
// ends that, and a directory replaced meanwhile is the new one at once.
TEST_F(Doorbell, ARingVouchesForItsDirectoryUntilTheNextWait) {
  std::filesystem::create_directory(dir_ + "/Chat");
  const std::string mailbox = "C:" + dir_ + "/Chat/NACT1.DAT";
  const int bell = platform::Fd(platform::OpenDoorbell(mailbox));
  ASSERT_GE(bell, 0);
  Put("Chat/NACT1.DAT", "first");
  EXPECT_EQ(FirstLine(mailbox), "first");  // the directory is kept

  platform::RingDoorbell(mailbox);
  ASSERT_TRUE(Rung(bell));
  platform::DrainDoorbell(platform::FdHandle(bell));
  std::filesystem::rename(dir_ + "/Chat", dir_ + "/Old");
  std::filesystem::create_directory(dir_ + "/Chat");
  Put("Chat/NACT1.DAT", "second");
  EXPECT_EQ(FirstLine(mailbox), "first");

  platform::PrepareToWait();
  EXPECT_EQ(FirstLine(mailbox), "second");
  // Without a ring, the path is looked at before every use.
  std::filesystem::remove_all(dir_ + "/Chat");
  std::filesystem::create_directory(dir_ + "/Chat");
  Put("Chat/NACT1.DAT", "third");
  EXPECT_EQ(FirstLine(mailbox), "third");
}

TEST_F(Doorbell, RingsInADirectoryOfAnyLengthForAnyName) {
  std::string deep = dir_;
  for (int i = 0; i < 8; ++i) deep += "/a_directory_of_twenty";
  std::filesystem::create_directories(deep);
  ASSERT_GT(deep.size(), 108u);
  for (const std::string& directory : {dir_, deep}) {
    const int bell = platform::Fd(platform::OpenDoorbell("C:" + directory + "/BarLink.dat"));
    ASSERT_GE(bell, 0) << directory;
    EXPECT_TRUE(IsSocket(directory + "/.BARLINK.DAT.bell")) << directory;
    platform::RingDoorbell("C:" + directory + "\\BARLINK.DAT");
    EXPECT_TRUE(Rung(bell)) << directory;
    platform::DrainDoorbell(platform::FdHandle(bell));
    // Another file's bell is another bell.
    platform::RingDoorbell("C:" + directory + "/NACT1.DAT");
    EXPECT_FALSE(Rung(bell, 100)) << directory;
  }
}

// A name without a drive lies in the working directory of the ring: after
// a change of directory it rings the bell there.
TEST_F(Doorbell, ARelativeNameRingsInTheWorkingDirectoryOfTheRing) {
  MakeDir("a");
  MakeDir("b");
  for (const char* directory : {"a", "b"}) {
    ASSERT_EQ(platform::ChangeWorkingDirectory(Host(directory)), 0);
    const int bell = platform::Fd(platform::OpenDoorbell("NACT1.DAT"));
    ASSERT_GE(bell, 0) << directory;
    platform::RingDoorbell("nact1.dat");
    EXPECT_TRUE(Rung(bell)) << directory;
    ::close(bell);
  }
}

TEST_F(Doorbell, TakesTheDirectorysWriteBitsForItsGroupAndTheOthers) {
  struct Row {
    mode_t directory, bell;
  };
  const Row rows[] = {{0700, 0600}, {0755, 0600}, {02770, 0660}, {01777, 0666}};
  int n = 0;
  for (const Row& row : rows) {
    const std::string directory = dir_ + "/d" + std::to_string(n++);
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(directory.c_str(), row.directory), 0);
    ASSERT_GE(platform::Fd(platform::OpenDoorbell("C:" + directory + "/NACT1.DAT")), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((directory + "/.NACT1.DAT.bell").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.bell) << std::oct << row.directory;
  }
}

TEST_F(Doorbell, ReplacesAnAbandonedBellAndLeavesAnythingElseAtItsName) {
  const std::string bell = dir_ + "/.NACT2.DAT.bell";
  // Abandoned: its process closed it (or died) and left the socket file.
  ::close(platform::Fd(platform::OpenDoorbell("C:" + dir_ + "/NACT2.DAT")));
  ASSERT_TRUE(IsSocket(bell));
  const int again = platform::Fd(platform::OpenDoorbell("C:" + dir_ + "/NACT2.DAT"));
  ASSERT_GE(again, 0);
  platform::RingDoorbell("C:" + dir_ + "/NACT2.DAT");
  EXPECT_TRUE(Rung(again));
  ::close(again);
  platform::RemoveDoorbells();

  // Held by another live socket, or no socket at all: no bell, and the
  // entry stays as it was.
  const int holder = BindAt(bell);
  EXPECT_EQ(platform::Fd(platform::OpenDoorbell("C:" + dir_ + "/NACT2.DAT")), -1);
  EXPECT_TRUE(IsSocket(bell));
  ::close(holder);
  std::filesystem::remove(bell);
  for (const auto& plant : {+[](const std::string& p) { return ::symlink("/dev/null", p.c_str()); },
                            +[](const std::string& p) { return ::mkfifo(p.c_str(), 0666); },
                            +[](const std::string& p) { return ::mkdir(p.c_str(), 0777); }}) {
    ASSERT_EQ(plant(bell), 0);
    EXPECT_EQ(platform::Fd(platform::OpenDoorbell("C:" + dir_ + "/NACT2.DAT")), -1);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(bell)));
    EXPECT_FALSE(IsSocket(bell));
    std::filesystem::remove(bell);
  }
}

TEST_F(Doorbell, TheEndRemovesOnlyTheBellsStillItsOwn) {
  ASSERT_GE(platform::Fd(platform::OpenDoorbell("C:" + dir_ + "/NACT1.DAT")), 0);
  ASSERT_GE(platform::Fd(platform::OpenDoorbell("C:" + dir_ + "/NACT2.DAT")), 0);
  // NACT2's name passed to another process meanwhile.
  std::filesystem::remove(dir_ + "/.NACT2.DAT.bell");
  const int other = BindAt(dir_ + "/.NACT2.DAT.bell");
  platform::RemoveDoorbells();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/.NACT1.DAT.bell"));
  EXPECT_TRUE(IsSocket(dir_ + "/.NACT2.DAT.bell"));
  ::close(other);
}

}  // namespace
