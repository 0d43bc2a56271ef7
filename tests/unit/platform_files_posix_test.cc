// Text and directory operations that need POSIX to show: modes, inotify,
// children started by fork, the system calls strace sees.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/fault_injection.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/record_file.h"
#include "platform/files/text_file.h"
#include "platform/process/exit_chain.h"
#include "platform_files_fixture.h"

namespace {

using platform::IoResult;
using platform::TextFile;
using platform_test::Lines;
using platform_test::PlatformFiles;

// A message file that is missing is created as it is spelled, beside a file
// of another spelling (on a file system that tells spellings apart): every
// writer spells it alike, and a search for other spellings would list a
// busy directory at every create.
TEST_F(PlatformFiles, AppendOrCreateCreatesTheNameAsSpelled) {
  Put("nact1.dat", "old\r\n");
  TextFile file("NACT1.DAT");
  file.AppendOrCreate();
  file.WriteLine("new");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("NACT1.DAT"), "new\r\n");
  EXPECT_EQ(Get("nact1.dat"), "old\r\n");
  file.AppendOrCreate();
  file.WriteLine("more");
  file.Close();
  EXPECT_EQ(Get("NACT1.DAT"), "new\r\nmore\r\n");
}

TEST_F(PlatformFiles, ReadOnlyFilesRefuseWriting) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
  Put("RO.TXT", "keep\r\n");
  ::chmod(Host("RO.TXT").c_str(), 0444);
  TextFile file("RO.TXT");
  file.Rewrite();
  EXPECT_EQ(IoResult(), 5);
  file.RewriteReplacing();
  EXPECT_EQ(IoResult(), 5);
  file.Append();
  EXPECT_EQ(IoResult(), 5);
  platform::RecordFile records("RO.TXT");
  records.Reset(1);
  EXPECT_EQ(IoResult(), 5);
  records.Reset(1, platform::RecordFile::Access::kReadOnly);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("RO.TXT"), "keep\r\n");
}

TEST_F(PlatformFiles, CheckIoRaisesThePendingCode) {
  platform::CheckIo();  // nothing pending: returns
  std::string report = Host("report.txt");
  EXPECT_EXIT(
      {
        int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(fd, 1);
        TextFile file("MISSING.TXT");
        file.Reset();
        platform::CheckIo();
      },
      ::testing::ExitedWithCode(2), "");
  std::string text = Get("report.txt");
  EXPECT_TRUE(std::regex_search(
      text, std::regex("Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\\.\nFile: MISSING\\.TXT\n$")))
      << text;
}

// A node reading the old version while it is replaced keeps the name from
// nobody, and reads the old version to its end. This needs a rename over
// an open file, which POSIX has (and Windows 10 with its POSIX-semantics
// rename, but not wine, which has only the rename that waits for readers).
TEST_F(PlatformFiles, AReaderOfTheOldVersionHoldsUpNoReplacement) {
  Put("3RDPARTY.DAT", "old\r\n");
  TextFile reader("3RDPARTY.DAT");
  reader.Reset();
  TextFile file("3RDPARTY.DAT");
  file.RewriteReplacing();
  file.WriteLine("new");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("3RDPARTY.DAT"), "new\r\n");
  std::string line;
  reader.ReadLine(line, 255);
  EXPECT_EQ(line, "old");
  EXPECT_TRUE(reader.Eof());
  reader.Close();
  EXPECT_EQ(IoResult(), 0);
}

// The new version takes the old one's mode.
TEST_F(PlatformFiles, AReplacementKeepsTheOldFilesMode) {
  Put("3RDPARTY.DAT", "old\r\n");
  ::chmod(Host("3RDPARTY.DAT").c_str(), 0640);
  TextFile file("3rdparty.dat");
  file.RewriteReplacing();
  file.WriteLine("new one");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("3RDPARTY.DAT"), "new one\r\n");
  EXPECT_EQ(
      std::filesystem::status(Host("3RDPARTY.DAT")).permissions() & std::filesystem::perms::all,
      std::filesystem::perms(0640));
}

TEST_F(PlatformFiles, CreateNewFileIsAtomicAndWakesNoWatcher) {
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
  char events[4096];

  EXPECT_EQ(platform::CreateNewFile("NACT3.DAX"), 0);
  EXPECT_TRUE(std::filesystem::exists(Host("NACT3.DAX")));
  EXPECT_EQ(std::filesystem::file_size(Host("NACT3.DAX")), 0u);
  EXPECT_EQ(platform::CreateNewFile("NACT3.DAX"), platform::kFileExists);
  EXPECT_EQ(platform::CreateNewFile("nact3.dax"), platform::kFileExists);
  EXPECT_EQ(platform::CreateNewFile("NODIR\\X"), 3);
  MakeDir("INFO.X");
  EXPECT_EQ(platform::CreateNewFile("info.x"), 5);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "a lock file woke a watcher";

  TextFile file("MSG.TXT");
  file.Rewrite();
  file.WriteLine("hi");
  file.Close();
  EXPECT_GT(::read(watch, events, sizeof events), 0);
  ::close(watch);
}

// Runs only as the child of the next test, with the environment it sets.
TEST_F(PlatformFiles, DISABLED_EnvironmentFaultChild) {
  TextFile file(std::getenv("QB_TEST_FILE"));
  file.Rewrite();
  int code = IoResult();
  file.WriteLine("x");
  code += IoResult();
  file.Close();
  code += IoResult();
  platform::Halt(code);
}

TEST_F(PlatformFiles, FaultAndCountFromTheEnvironment) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string target = Host("OUT.TXT");
  std::string counts = Host("count.txt");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QUORBAR_FAIL_FILE_OP", "2:101", 1);
    ::setenv("QUORBAR_COUNT_FILE_OPS", counts.c_str(), 1);
    ::setenv("QB_TEST_FILE", target.c_str(), 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl(self.c_str(), self.c_str(), "--gtest_also_run_disabled_tests",
            "--gtest_filter=PlatformFiles.DISABLED_EnvironmentFaultChild", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);  // the write, and only it, failed
  EXPECT_EQ(Get("OUT.TXT"), "");
  EXPECT_EQ(Get("count.txt"), "3\n" + target + "\n");  // the count, and the file made to fail
}

// Runs only as the child of the next test: replaces the file QB_TEST_FILE.
TEST_F(PlatformFiles, DISABLED_ReplacementChild) {
  TextFile file(std::getenv("QB_TEST_FILE"));
  file.RewriteReplacing();
  file.WriteLine("new");
  file.Close();
  platform::Halt(IoResult());
}

// A replacement is on disk once it is closed: the new version is synced,
// renamed over the old one, and then the directory, which holds the rename,
// is synced too (seen by strace in a child that replaces a file).
TEST_F(PlatformFiles, AReplacementSyncsTheDirectoryAfterTheRename) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  Put("LIST.DAT", "old\r\n");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string log = Host("strace.log");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QB_TEST_FILE", Host("LIST.DAT").c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl("/usr/bin/strace", "strace", "-qq", "-e",
            "trace=openat,fsync,rename,renameat,renameat2", "-o", log.c_str(), self.c_str(),
            "--gtest_also_run_disabled_tests",
            "--gtest_filter=PlatformFiles.DISABLED_ReplacementChild", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 127) GTEST_SKIP() << "strace cannot run here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Get("LIST.DAT"), "new\r\n");
  const std::string calls = Get("strace.log");
  const std::size_t renamed = calls.find("\"LIST.DAT\"", calls.find("rename"));
  ASSERT_NE(renamed, std::string::npos) << calls;
  // The directory opened for reading after the rename, and that descriptor synced.
  const std::regex directory_sync(
      R"(openat\(\d+, "\.", O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\) = (\d+)\n(?:.*\n)*?fsync\((\d+)\) += 0)");
  std::smatch match;
  const std::string after = calls.substr(renamed);
  ASSERT_TRUE(std::regex_search(after, match, directory_sync)) << calls;
  EXPECT_EQ(match[1], match[2]) << calls;
}

// A file kept open that takes a record at a time: each commit is in the
// file at once, and a later append that fails takes back only itself.
TEST_F(PlatformFiles, ACommittedAppendIsWrittenAndOutlivesALaterFailure) {
  Put("NOTES.TXT", "old\r\n\x1A");
  TextFile file("NOTES.TXT");
  file.AppendOrCreate();
  file.WriteLine("one");
  file.Commit();
  EXPECT_EQ(Get("NOTES.TXT"), "old\r\none\r\n");
  {
    // The host refuses to let the file grow past 12 bytes: the next write
    // is cut short.
    struct Limit {
      rlimit old{};
      void (*handler)(int) = nullptr;
      Limit() {
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 12;
        ::setrlimit(RLIMIT_FSIZE, &small);
        handler = ::signal(SIGXFSZ, SIG_IGN);
      }
      ~Limit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, handler);
      }
    } limit;
    file.WriteLine("a longer second record");
    file.Commit();
  }
  EXPECT_NE(IoResult(), 0);
  file.Close();
  IoResult();
  EXPECT_EQ(Get("NOTES.TXT"), "old\r\none\r\n");
}

}  // namespace
