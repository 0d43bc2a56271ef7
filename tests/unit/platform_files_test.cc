// Text, record and directory operations in a real temporary directory, with
// the pending I/O rule and the fault-injection hook.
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
#include "platform_temp_dir.h"

namespace {

using platform::IoResult;
using platform::TextFile;

class PlatformFiles : public platform_test::TempDirTest {
 protected:
  std::vector<std::string> ReadAll(const std::string& name, std::size_t max = 255) {
    std::vector<std::string> lines;
    TextFile file(name);
    file.Reset();
    EXPECT_EQ(IoResult(), 0);
    while (!file.Eof()) {
      std::string line;
      file.ReadLine(line, max);
      lines.push_back(line);
      if (lines.size() > 100) break;
    }
    file.Close();
    EXPECT_EQ(IoResult(), 0);
    return lines;
  }
  std::vector<std::string> FilesIn(const std::string& relative = "") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(relative))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

using Lines = std::vector<std::string>;

TEST_F(PlatformFiles, LineEndsAndTheEndOfFile) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r\n\r\nfour", {"one", "two", "", "four"}},
      {"one\r\n\x1Atwo\r\n", {"one"}},
      {"one\x1A", {"one"}},
      {"\x1A", {}},
      {"", {}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) {
    Put("T.TXT", c.bytes);
    EXPECT_EQ(ReadAll("T.TXT"), c.lines) << testing::PrintToString(c.bytes);
  }
}

// A reader that holds the file's lock takes a short read as the end: what is
// appended after it is not read until MayHaveGrown, a file longer than one
// read is read whole, what is no plain file fails, and EraseRead deletes the
// file that was read, by the name it was found under.
TEST_F(PlatformFiles, AReadUnderTheLockEndsAtAShortReadAndEraseReadDeletesTheFile) {
  Put("M.DAT", "one\r\n");
  TextFile file("M.DAT");
  file.ResetUnderLock();
  ASSERT_EQ(IoResult(), 0);
  std::string line;
  file.ReadLine(line);
  EXPECT_EQ(line, "one");
  Put("M.DAT", "one\r\ntwo\r\n");  // rewritten in place, the same file
  EXPECT_TRUE(file.Eof());
  file.MayHaveGrown();
  EXPECT_FALSE(file.Eof());
  file.ReadLine(line);
  EXPECT_EQ(line, "two");
  EXPECT_TRUE(file.Eof());
  file.Close();
  file.EraseRead();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(FilesIn(), std::vector<std::string>{});

  std::string many;
  for (int i = 0; i < 2000; ++i) many += "line " + std::to_string(i) + "\r\n";
  Put("M.DAT", many);
  file.ResetUnderLock();
  int count = 0;
  while (!file.Eof()) {
    file.ReadLine(line);
    EXPECT_EQ(line, "line " + std::to_string(count));
    ++count;
  }
  EXPECT_EQ(count, 2000);
  file.Close();

  std::filesystem::create_directory(Host("D.DAT"));
  TextFile dir("D.DAT");
  dir.ResetUnderLock();
  EXPECT_EQ(IoResult(), 5);
  EXPECT_FALSE(dir.IsOpen());
}

TEST_F(PlatformFiles, LongLinesAreCutAndTheirRestSkipped) {
  Put("T.TXT", "abcdefghij\r\nxy\r\n");
  EXPECT_EQ(ReadAll("T.TXT", 5), (Lines{"abcde", "xy"}));

  // A million-character line across many read chunks, then a CR LF split
  // over a chunk boundary: no empty line may appear between.
  std::string huge(1'000'000, 'm');
  std::string edge(4095 - 1, 'e');  // its CR is the last byte of a 4096 chunk
  Put("T.TXT", huge + "\r\nnext\r\n");
  EXPECT_EQ(ReadAll("T.TXT"), (Lines{std::string(255, 'm'), "next"}));
  Put("T.TXT", "a" + edge + "\r\nafter");
  Lines lines = ReadAll("T.TXT", 5000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 4095u);
  EXPECT_EQ(lines[1], "after");
}

TEST_F(PlatformFiles, ReadingPastTheEndGivesEmptyLinesWithoutError) {
  Put("T.TXT", "only");
  TextFile file("t.txt");
  file.Reset();
  std::string line;
  file.ReadLine(line);
  EXPECT_EQ(line, "only");
  EXPECT_TRUE(file.Eof());
  line = "stale";
  file.ReadLine(line);
  EXPECT_EQ(line, "");
  file.ReadLine(line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(PlatformFiles, WrittenLinesEndInCrLfAndAreThereAfterClose) {
  TextFile file("OUT.TXT");
  file.Rewrite();
  file.Write("a");
  file.WriteLine("b");
  file.WriteLine();
  std::string big(10000, 'z');
  file.WriteLine(big);
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("OUT.TXT"), "ab\r\n\r\n" + big + "\r\n");

  file.Append();
  file.WriteLine("c");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("OUT.TXT"), "ab\r\n\r\n" + big + "\r\nc\r\n");

  // Rewrite of a case-variant keeps the name on disk.
  file.Assign("out.txt");
  file.Rewrite();
  file.Close();
  EXPECT_EQ(FilesIn(), (std::vector<std::string>{"OUT.TXT"}));
  EXPECT_EQ(Get("OUT.TXT"), "");
}

// A message file that is missing is created as it is spelled, beside a file
// of another spelling: every writer spells it alike, and a search for other
// spellings would list a busy directory at every create.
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

TEST_F(PlatformFiles, AppendFollowsTextEndedByCtrlZ) {
  Put("LOG.TXT", "old\r\n\x1A");
  TextFile file("LOG.TXT");
  file.Append();
  file.WriteLine("new");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(ReadAll("LOG.TXT"), (Lines{"old", "new"}));
}

TEST_F(PlatformFiles, OpenFailuresGiveDosCodes) {
  MakeDir("ADIR");
  struct Case {
    const char* name;
    void (TextFile::*open)();
    int code;
  };
  const Case cases[] = {
      {"MISSING.TXT", &TextFile::Reset, 2},
      {"MISSING.TXT", &TextFile::Append, 2},
      {"NODIR\\X.TXT", &TextFile::Reset, 3},
      {"NODIR\\X.TXT", &TextFile::Rewrite, 3},
      {"NODIR\\X.TXT", &TextFile::RewriteReplacing, 3},
      {"ADIR", &TextFile::Reset, 5},
      {"ADIR", &TextFile::Rewrite, 5},
      {"ADIR", &TextFile::Append, 5},
      {"ADIR", &TextFile::RewriteReplacing, 5},
      {"ADIR\\", &TextFile::Rewrite, 5},
  };
  for (const Case& c : cases) {
    TextFile file(c.name);
    (file.*c.open)();
    EXPECT_EQ(IoResult(), c.code) << c.name;
    EXPECT_FALSE(file.IsOpen()) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(Host("MISSING.TXT")));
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

TEST_F(PlatformFiles, OperationsInTheWrongModeGiveTheirCodes) {
  Put("IN.TXT", "x\r\n");
  TextFile file("IN.TXT");
  std::string line;
  file.ReadLine(line);
  EXPECT_EQ(IoResult(), 103);
  file.Write("x");
  EXPECT_EQ(IoResult(), 103);
  file.Close();
  EXPECT_EQ(IoResult(), 103);
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(IoResult(), 103);

  file.Reset();
  file.WriteLine("y");
  EXPECT_EQ(IoResult(), 105);
  file.Close();

  file.Rewrite();
  file.ReadLine(line);
  EXPECT_EQ(IoResult(), 104);
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(IoResult(), 104);
  file.Close();
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(PlatformFiles, AnUntestedFailureStaysPending) {
  Put("A.TXT", "first\r\nsecond\r\n");
  TextFile out("B.TXT");
  out.Rewrite();
  TextFile in("A.TXT");
  in.Reset();
  ASSERT_EQ(IoResult(), 0);

  platform::Erase("MISSING.TXT");  // fails with 2; nobody tests it yet
  EXPECT_EQ(platform::PendingIoResult(), 2);

  std::string line = "x";
  in.ReadLine(line);  // does nothing
  EXPECT_EQ(line, "");
  EXPECT_TRUE(in.Eof());
  out.WriteLine("lost");     // does nothing
  platform::SetIoResult(5);  // never overwrites the pending code
  EXPECT_EQ(platform::PendingIoResult(), 2);

  // Closing and deleting still act.
  out.Close();
  EXPECT_FALSE(out.IsOpen());
  Put("GONE.TXT", "");
  platform::Erase("GONE.TXT");
  EXPECT_FALSE(std::filesystem::exists(Host("GONE.TXT")));

  // The next tested open counts as failed and clears the old code.
  TextFile again("A.TXT");
  again.Reset();
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(IoResult(), 2);
  EXPECT_EQ(IoResult(), 0);

  in.ReadLine(line);  // the file stayed open and reads on where it was
  EXPECT_EQ(line, "first");
  in.Close();
  EXPECT_EQ(Get("B.TXT"), "");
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

// The pending result keeps the file of its failure with the code: the first
// failure wins for both, IoResult clears both, and a code that a file call
// handed back names the file that call failed on.
TEST_F(PlatformFiles, ThePendingResultNamesTheFileThatFailed) {
  TextFile missing("SUB\\MISSING.TXT");
  missing.Reset();
  EXPECT_EQ(platform::PendingIoResult(), 3);
  EXPECT_EQ(platform::PendingIoFile(), "SUB\\MISSING.TXT");
  platform::Erase("GONE.TXT");  // a later failure changes neither
  platform::SetIoResult(5, "OTHER.TXT");
  EXPECT_EQ(platform::PendingIoResult(), 3);
  EXPECT_EQ(platform::PendingIoFile(), "SUB\\MISSING.TXT");
  EXPECT_EQ(IoResult(), 3);
  EXPECT_EQ(platform::PendingIoFile(), "");

  platform::RecordFile records("NONE.DAT");
  records.Reset(4);
  EXPECT_EQ(platform::PendingIoFile(), "NONE.DAT");
  EXPECT_EQ(IoResult(), 2);

  // A name that is a directory can never be created new: the caller records
  // the code, and the result names the file.
  std::filesystem::create_directory(Host("RESCAN1.NOW"));
  const int created = platform::CreateNewFile("RESCAN1.NOW");
  EXPECT_EQ(created, platform::kAccessDenied);
  EXPECT_EQ(platform::PendingIoResult(), 0);
  platform::SetIoResult(created);
  EXPECT_EQ(platform::PendingIoFile(), "RESCAN1.NOW");
  // Tested and recorded again, as a retrying caller does: still that file.
  const int code = IoResult();
  platform::SetIoResult(code);
  EXPECT_EQ(platform::PendingIoFile(), "RESCAN1.NOW");
  EXPECT_EQ(IoResult(), platform::kAccessDenied);

  // A success is no failure: nothing is pending and nothing named.
  Put("A.TXT", "line\r\n");
  TextFile good("A.TXT");
  good.Reset();
  good.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(platform::PendingIoFile(), "");
}

TEST_F(PlatformFiles, ReplacingLeavesTheOldFileUntilClose) {
  Put("3RDPARTY.DAT", "old\r\n");
  ::chmod(Host("3RDPARTY.DAT").c_str(), 0640);
  TextFile file("3rdparty.dat");
  file.RewriteReplacing();
  file.WriteLine("new one");
  file.WriteLine("new two");
  EXPECT_EQ(Get("3RDPARTY.DAT"), "old\r\n");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("3RDPARTY.DAT"), "new one\r\nnew two\r\n");
  EXPECT_EQ(FilesIn(), (std::vector<std::string>{"3RDPARTY.DAT"}));
  EXPECT_EQ(
      std::filesystem::status(Host("3RDPARTY.DAT")).permissions() & std::filesystem::perms::all,
      std::filesystem::perms(0640));

  // A new file is created with the usual permissions.
  file.Assign("NEW.DAT");
  file.RewriteReplacing();
  file.WriteLine("n");
  file.Close();
  EXPECT_EQ(Get("NEW.DAT"), "n\r\n");
}

TEST_F(PlatformFiles, AFailedReplacementKeepsTheOldFile) {
  struct Case {
    const char* what;
    int fail_at;  // operation number after the open (1 = first write)
  };
  // Operations after the open: write, write, close, rename.
  const Case cases[] = {{"first write", 1}, {"second write", 2}, {"close", 3}, {"rename", 4}};
  for (const Case& c : cases) {
    Put("3RDPARTY.DAT", "old\r\n");
    TextFile file("3RDPARTY.DAT");
    file.RewriteReplacing();
    ASSERT_EQ(IoResult(), 0);
    platform::testing::FailFileOperation(c.fail_at, 101);
    file.WriteLine("new");
    file.WriteLine("more");
    file.Close();
    EXPECT_EQ(IoResult(), 101) << c.what;
    EXPECT_EQ(Get("3RDPARTY.DAT"), "old\r\n") << c.what;
    EXPECT_EQ(FilesIn(), (std::vector<std::string>{"3RDPARTY.DAT"})) << c.what;
  }

  // A failure pending from elsewhere made writes do nothing: the new version
  // is incomplete and must not replace the old one.
  TextFile file("3RDPARTY.DAT");
  file.RewriteReplacing();
  file.WriteLine("new");
  platform::Erase("MISSING.TXT");
  file.WriteLine("more");
  file.Close();
  EXPECT_EQ(IoResult(), 2);
  EXPECT_EQ(Get("3RDPARTY.DAT"), "old\r\n");

  // Destroyed without Close: the new version is dropped.
  {
    TextFile abandoned("3RDPARTY.DAT");
    abandoned.RewriteReplacing();
    abandoned.WriteLine("new");
  }
  EXPECT_EQ(Get("3RDPARTY.DAT"), "old\r\n");
  EXPECT_EQ(FilesIn(), (std::vector<std::string>{"3RDPARTY.DAT"}));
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

TEST_F(PlatformFiles, FindEntryAndErase) {
  MakeDir("Data");
  Put("Data/Info.5", "12345");
  platform::DirEntry entry;
  ASSERT_TRUE(platform::FindEntry("DATA\\INFO.5", &entry));
  EXPECT_EQ(entry.name, "Info.5");
  EXPECT_FALSE(entry.directory);
  EXPECT_EQ(entry.size, 5u);
  ASSERT_TRUE(platform::FindEntry("data", &entry));
  EXPECT_EQ(entry.name, "Data");
  EXPECT_TRUE(entry.directory);
  EXPECT_FALSE(platform::FindEntry("DATA\\INFO.6"));
  EXPECT_FALSE(platform::FindEntry("NODIR\\INFO.6"));
  EXPECT_EQ(IoResult(), 0);

  platform::Erase("data\\info.5");
  EXPECT_EQ(IoResult(), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("Data/Info.5")));
  platform::Erase("DATA\\INFO.5");
  EXPECT_EQ(IoResult(), 2);
  platform::Erase("NODIR\\INFO.5");
  EXPECT_EQ(IoResult(), 3);
  platform::Erase("DATA");
  EXPECT_EQ(IoResult(), 5);
  EXPECT_TRUE(std::filesystem::exists(Host("Data")));
}

TEST_F(PlatformFiles, RecordsReadWholeAndShortReadsFail) {
  Put("PLAYER.DAT", "AAAABBBBCC");
  platform::RecordFile file("player.dat");
  file.Reset(4);
  ASSERT_EQ(IoResult(), 0);
  EXPECT_EQ(file.FileSizeInRecords(), 2);
  char record[5] = {};
  file.Seek(1);
  file.Read(record);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_STREQ(record, "BBBB");
  file.Read(record);  // only "CC" left
  EXPECT_EQ(IoResult(), 100);
  file.Seek(0);
  file.Read(record);
  EXPECT_STREQ(record, "AAAA");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  file.Read(record);
  EXPECT_EQ(IoResult(), 103);
  file.Close();
  EXPECT_EQ(IoResult(), 103);

  platform::RecordFile missing("NONE.DAT");
  missing.Reset(4);
  EXPECT_EQ(IoResult(), 2);
  EXPECT_FALSE(missing.IsOpen());
}

TEST_F(PlatformFiles, InjectedFaultsHitTheCountedOperation) {
  Put("A.TXT", "line\r\n");
  std::int64_t before = platform::testing::FileOperationCount();
  TextFile file("A.TXT");
  file.Reset();
  std::string line;
  file.ReadLine(line);
  file.Close();
  EXPECT_EQ(platform::testing::FileOperationCount() - before, 3);
  EXPECT_EQ(IoResult(), 0);

  platform::testing::FailFileOperation(2, 152);  // the line read
  file.Reset();
  file.ReadLine(line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(IoResult(), 152);
  file.ReadLine(line);
  EXPECT_EQ(line, "line");
  file.Close();

  platform::testing::FailFileOperation(1, 5);
  EXPECT_EQ(platform::CreateNewFile("L.DAX"), 5);
  EXPECT_FALSE(std::filesystem::exists(Host("L.DAX")));
  platform::testing::FailFileOperation(1, 5);
  platform::Erase("A.TXT");
  EXPECT_EQ(IoResult(), 5);
  EXPECT_TRUE(std::filesystem::exists(Host("A.TXT")));

  platform::testing::FailFileOperation(1, 4);
  platform::testing::FailFileOperation(0, 0);  // disarmed
  file.Reset();
  EXPECT_EQ(IoResult(), 0);
  file.Close();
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

}  // namespace
