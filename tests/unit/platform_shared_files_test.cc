// Files in a directory that others may write: names planted as links, FIFOs,
// devices and directories; a full disk in the middle of an append; the
// owner, group and mode of a replaced file; the modes of new files in a
// group's directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_entries.h"
#include "platform/files/host_path.h"
#include "platform/files/io_result.h"
#include "platform/files/record_file.h"
#include "platform/files/run_guard.h"
#include "platform/files/text_file.h"
#include "platform/process/exit_chain.h"
#include "platform_temp_dir.h"

namespace {

using platform::IoResult;
using platform::TextFile;

constexpr const char* kSecret = "secret text\r\n";

class PlatformSharedFiles : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MakeDir("shared");
    Put("secret.txt", kSecret);
  }
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    TempDirTest::TearDown();
  }
  // A tmpfs of the given size at a new directory; false when the process
  // may not mount (then the caller skips).
  bool MountTmpfs(const std::string& relative, const std::string& size) {
    MakeDir(relative);
    const std::string options = "size=" + size;
    if (::mount("tmpfs", Host(relative).c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounted_ = Host(relative);
    return true;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  std::string mounted_;
};

// What another user may leave under a shared file's name.
struct Planted {
  const char* what;
  std::function<bool(const std::string& path)> plant;  // false: cannot here (skip)
  bool dangling;  // a name that resolves to nothing: opens of an existing file find none
};

const std::vector<Planted>& PlantedKinds() {
  static const std::vector<Planted> kinds = {
      {"link to a file outside",
       [](const std::string& p) { return ::symlink("../secret.txt", p.c_str()) == 0; }, false},
      {"dangling link",
       [](const std::string& p) { return ::symlink("../created.txt", p.c_str()) == 0; }, true},
      {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, false},
      {"link to /dev/zero",
       [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, false},
      {"device node (root only)",
       [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; },
       false},
      {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }, false},
  };
  return kinds;
}

// Every way the file layer opens or creates a file, on a planted name: each
// is refused (5; a dangling link is simply no file to an open of an existing
// one, 2), none blocks, and nothing outside the directory is read, written
// or created.
TEST_F(PlatformSharedFiles, PlantedNamesAreRefusedAndNothingOutsideIsTouched) {
  struct Operation {
    const char* what;
    std::function<int(const std::string& dos)> run;  // the I/O result
    bool opens_existing;
  };
  const std::vector<Operation> operations = {
      {"Reset",
       [](const std::string& dos) {
         TextFile f(dos);
         f.Reset();
         std::string l;
         f.ReadLine(l);
         return IoResult();
       },
       true},
      {"Rewrite",
       [](const std::string& dos) {
         TextFile f(dos);
         f.Rewrite();
         f.WriteLine("planted?");
         f.Close();
         return IoResult();
       },
       false},
      {"Append",
       [](const std::string& dos) {
         TextFile f(dos);
         f.Append();
         f.WriteLine("planted?");
         f.Close();
         return IoResult();
       },
       true},
      {"AppendOrCreate",
       [](const std::string& dos) {
         TextFile f(dos);
         f.AppendOrCreate();
         f.WriteLine("planted?");
         f.Close();
         return IoResult();
       },
       false},
      {"RewriteReplacing",
       [](const std::string& dos) {
         TextFile f(dos);
         f.RewriteReplacing();
         f.WriteLine("planted?");
         f.Close();
         return IoResult();
       },
       false},
      {"RecordFile::Reset",
       [](const std::string& dos) {
         platform::RecordFile f(dos);
         f.Reset(4);
         char r[4];
         f.Read(r);
         return IoResult();
       },
       true},
      {"CreateNewFile", [](const std::string& dos) { return platform::CreateNewFile(dos); }, false},
  };
  for (const Planted& kind : PlantedKinds()) {
    for (const Operation& op : operations) {
      const std::string name = "shared/NACT1.DAT";
      std::filesystem::remove_all(Host(name));
      if (!kind.plant(Host(name))) {
        ASSERT_EQ(errno, EPERM) << kind.what;  // mknod as an ordinary user
        continue;
      }
      const int expected =
          kind.dangling && op.opens_existing ? platform::kFileNotFound : platform::kAccessDenied;
      EXPECT_EQ(op.run("shared\\NACT1.DAT"), expected) << kind.what << ", " << op.what;
      EXPECT_EQ(Get("secret.txt"), kSecret) << kind.what << ", " << op.what;
      EXPECT_FALSE(std::filesystem::exists(Host("created.txt"))) << kind.what << ", " << op.what;
      // The planted entry is still what it was, and no temporary file is left.
      EXPECT_EQ(
          std::filesystem::symlink_status(Host(name)).type() == std::filesystem::file_type::regular,
          false)
          << kind.what << ", " << op.what;
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Host("shared")))
        ++entries;
      EXPECT_EQ(entries, 1u) << kind.what << ", " << op.what;
    }
    // A search sees the entry itself: a planted name is never a plain file.
    platform::DirEntry entry;
    if (platform::FindEntry("shared\\NACT1.DAT", &entry)) {
      EXPECT_TRUE(entry.directory || entry.special) << kind.what;
    } else {
      EXPECT_TRUE(kind.dangling) << kind.what;
    }
  }
}

// Erase removes a link itself, never what it names.
TEST_F(PlatformSharedFiles, ErasingALinkLeavesItsTarget) {
  ASSERT_EQ(::symlink("../secret.txt", Host("shared/RESCAN1.NOW").c_str()), 0);
  platform::Erase("shared\\RESCAN1.NOW");
  EXPECT_EQ(IoResult(), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(Host("shared/RESCAN1.NOW")));
  EXPECT_EQ(Get("secret.txt"), kSecret);
}

// A disk that fills in the middle of an append: the host takes the first
// bytes of the line and refuses the rest. The file is cut back to what it
// was (its Ctrl-Z tail put back too), so the next line is never glued onto
// half of this one; once there is room again the same append goes through.
TEST_F(PlatformSharedFiles, AFullDiskInTheMiddleOfAnAppendLeavesNoHalfLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (!MountTmpfs("ram", "16k")) GTEST_SKIP() << "mount refused: " << std::strerror(errno);
  struct Case {
    const char* what;
    std::string before;  // 4090 bytes: the first page all but 6 bytes
  };
  std::string lines;
  while (lines.size() < 4080) lines += "`0[`2Mara`0] `%a line\r\n";
  lines.resize(4088);
  lines += "\r\n";
  std::string with_ctrl_z = lines.substr(0, 4089) + "\x1A";
  const Case cases[] = {{"plain end", lines}, {"Ctrl-Z end", with_ctrl_z}};
  const std::string line = "`0[`2Tobin`0] `%this line does not fit";
  for (const Case& c : cases) {
    ASSERT_EQ(c.before.size(), 4090u);
    Put("ram/NACT1.DAT", c.before);
    std::string filler(1024, 'f');
    {
      std::ofstream fill(Host("ram/fill"), std::ios::binary);
      for (int i = 0;
           i < 64 && fill.write(filler.data(), static_cast<std::streamsize>(filler.size())); ++i) {
      }
    }
    for (bool append_or_create : {false, true}) {
      TextFile file("ram\\NACT1.DAT");
      append_or_create ? file.AppendOrCreate() : file.Append();
      ASSERT_EQ(IoResult(), 0) << c.what;
      file.WriteLine(line);
      file.Close();
      EXPECT_EQ(IoResult(), platform::kDiskWriteError) << c.what;
      EXPECT_EQ(Get("ram/NACT1.DAT"), c.before) << c.what;
    }
    std::filesystem::remove(Host("ram/fill"));
    TextFile file("ram\\NACT1.DAT");
    file.AppendOrCreate();
    file.WriteLine(line);
    file.Close();
    EXPECT_EQ(IoResult(), 0) << c.what;
    const std::string kept = c.before.back() == '\x1A' ? c.before.substr(0, 4089) : c.before;
    EXPECT_EQ(Get("ram/NACT1.DAT"), kept + line + "\r\n") << c.what;
  }
}

// Replacing a file keeps its owner, group and mode: an installer run as root
// must not leave LORD's list to root.
TEST_F(PlatformSharedFiles, AReplacementKeepsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Put("3RDPARTY.DAT", "old\r\n");
  ASSERT_EQ(::chown(Host("3RDPARTY.DAT").c_str(), 12345, 23456), 0);
  ASSERT_EQ(::chmod(Host("3RDPARTY.DAT").c_str(), 0664), 0);
  TextFile file("3RDPARTY.DAT");
  file.RewriteReplacing();
  file.WriteLine("new");
  file.Close();
  ASSERT_EQ(IoResult(), 0);
  struct stat st {};
  ASSERT_EQ(::stat(Host("3RDPARTY.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(Get("3RDPARTY.DAT"), "new\r\n");
}

// A run-time error while a replacement is being written ends the program
// through the exit chain, which removes the new version: only the old file
// stays.
TEST_F(PlatformSharedFiles, ARunTimeErrorLeavesNoTemporaryFile) {
  Put("shared/3RDPARTY.DAT", "old\r\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    TextFile file("shared\\3RDPARTY.DAT");
    file.RewriteReplacing();
    file.WriteLine("new");
    platform::RunError(101);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Host("shared")))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"3RDPARTY.DAT"});
  EXPECT_EQ(Get("shared/3RDPARTY.DAT"), "old\r\n");
}

// New files in a group-writable directory (a setgid directory of the nodes'
// group) get group read and write whatever the umask; elsewhere the umask
// alone decides.
TEST_F(PlatformSharedFiles, NewFilesInAGroupsDirectoryAreGroupWritable) {
  MakeDir("private");
  ASSERT_EQ(::chmod(Host("shared").c_str(), 02770), 0);
  ASSERT_EQ(::chmod(Host("private").c_str(), 0755), 0);
  const mode_t old_mask = ::umask(022);
  for (const std::string dir : {"shared", "private"}) {
    const mode_t expected = dir == "shared" ? 0664 : 0644;
    TextFile file(dir + "\\NACT1.DAT");
    file.AppendOrCreate();
    file.WriteLine("x");
    file.Close();
    file.Assign(dir + "\\RESCAN1.NOW");
    file.Rewrite();
    file.Close();
    file.Assign(dir + "\\LIST.DAT");
    file.RewriteReplacing();
    file.Close();
    EXPECT_EQ(platform::CreateNewFile(dir + "\\NACT1.DAX"), 0);
    EXPECT_EQ(IoResult(), 0);
    int error = 0;
    ASSERT_EQ(platform::HoldRunGuard(dir + "\\NACT1.RUN", &error), platform::RunGuard::kHeld)
        << error;
    for (const char* name : {"NACT1.DAT", "RESCAN1.NOW", "LIST.DAT", "NACT1.DAX", "NACT1.RUN"}) {
      EXPECT_EQ(ModeOf(Host(dir + "/" + name)), expected) << dir << "/" << name;
    }
    platform::ReleaseRunGuard();
  }
  // An existing file keeps its mode.
  ASSERT_EQ(::chmod(Host("shared/NACT1.DAT").c_str(), 0600), 0);
  TextFile file("shared\\NACT1.DAT");
  file.AppendOrCreate();
  file.Close();
  EXPECT_EQ(ModeOf(Host("shared/NACT1.DAT")), 0600u);
  ::umask(old_mask);
}

// A directory is known by where it lies, not by how a relative path
// spells it: after a change of working directory the same name is another
// directory, and its own mode decides.
TEST_F(PlatformSharedFiles, ARelativeDirectoryIsLookedAtAgainAfterAChangeOfDirectory) {
  MakeDir("group/chat");
  MakeDir("own/chat");
  ASSERT_EQ(::chmod(Host("group/chat").c_str(), 02770), 0);
  ASSERT_EQ(::chmod(Host("own/chat").c_str(), 0755), 0);
  const mode_t old_mask = ::umask(022);
  for (const auto& [dir, expected] : {std::pair{"group", 0664}, std::pair{"own", 0644}}) {
    ASSERT_EQ(platform::ChangeWorkingDirectory(Host(dir)), 0);
    TextFile file("chat\\NACT1.DAT");
    file.AppendOrCreate();
    file.WriteLine("x");
    file.Close();
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(ModeOf(Host(std::string(dir) + "/chat/NACT1.DAT")), static_cast<mode_t>(expected))
        << dir;
  }
  ::umask(old_mask);
}

TEST_F(PlatformSharedFiles, DirectoryOpenToEveryone) {
  struct Case {
    mode_t mode;
    bool open;
  };
  for (const Case c : {Case{0777, true}, Case{01777, false}, Case{02770, false}, Case{0755, false},
                       Case{02777, true}}) {
    ASSERT_EQ(::chmod(Host("shared").c_str(), c.mode), 0);
    EXPECT_EQ(platform::DirectoryOpenToEveryone(Dos("shared") + "\\"), c.open)
        << std::oct << c.mode;
  }
  EXPECT_FALSE(platform::DirectoryOpenToEveryone(Dos("missing") + "\\"));
}

// A guard tells others whether the copy behind it runs: held by a live
// process, left with its mark by one that died, being made (empty), or not
// there. A copy that finds a dead one's guard takes it over and is told so;
// another process's look at the guard never makes a starting copy think the
// node is in use.
TEST_F(PlatformSharedFiles, ARunGuardTellsWhetherItsHolderRunsOrDied) {
  using platform::GuardHolder;
  using platform::RunGuard;
  const std::string guard = "shared\\NACT1.RUN";
  int error = 0;
  EXPECT_EQ(platform::ProbeRunGuard(guard), GuardHolder::kNone);

  // A copy that is killed holding it: the kernel lets the lock go, the file
  // and its mark stay.
  const pid_t child = ::fork();
  if (child == 0) {
    int child_error = 0;
    ::_exit(platform::HoldRunGuard(guard, &child_error) == RunGuard::kHeld ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Get("shared/NACT1.RUN"), std::to_string(child) + "\r\n");
  EXPECT_EQ(platform::ProbeRunGuard(guard), GuardHolder::kDead);

  ASSERT_EQ(platform::HoldRunGuard(guard, &error), RunGuard::kTakenOver) << error;
  EXPECT_EQ(Get("shared/NACT1.RUN"), std::to_string(::getpid()) + "\r\n");
  EXPECT_EQ(platform::ProbeRunGuard(guard), GuardHolder::kAlive);
  platform::ReleaseRunGuard();
  EXPECT_EQ(platform::ProbeRunGuard(guard), GuardHolder::kNone);

  // Empty: a copy is making it, or an older build left it; no dead copy's.
  Put("shared/NACT1.RUN", "");
  EXPECT_EQ(platform::ProbeRunGuard(guard), GuardHolder::kUnknown);
  ASSERT_EQ(platform::HoldRunGuard(guard, &error), RunGuard::kHeld) << error;
  platform::ReleaseRunGuard();

  // Another process looks (its shared lock for a moment) just as a copy
  // starts: the copy waits the look out and holds the guard.
  Put("shared/NACT1.RUN", "");
  const int look = ::open(Host("shared/NACT1.RUN").c_str(), O_RDONLY);
  ASSERT_GE(look, 0);
  ASSERT_EQ(::flock(look, LOCK_SH), 0);
  std::thread looker([look] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the look's length
    ::close(look);
  });
  EXPECT_EQ(platform::HoldRunGuard(guard, &error), RunGuard::kHeld) << error;
  looker.join();
  platform::ReleaseRunGuard();
}

}  // namespace
