// Text, record and directory operations in a real temporary directory, with
// the pending I/O rule, on every system.
#include <filesystem>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/record_file.h"
#include "platform/files/text_file.h"
#include "platform_files_fixture.h"

namespace {

using platform::IoResult;
using platform::TextFile;
using platform_test::Lines;
using platform_test::PlatformFiles;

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

TEST_F(PlatformFiles, ReplacingLeavesTheOldFileUntilClose) {
  Put("3RDPARTY.DAT", "old\r\n");
  TextFile file("3rdparty.dat");
  file.RewriteReplacing();
  file.WriteLine("new one");
  file.WriteLine("new two");
  EXPECT_EQ(Get("3RDPARTY.DAT"), "old\r\n");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("3RDPARTY.DAT"), "new one\r\nnew two\r\n");
  EXPECT_EQ(FilesIn(), (std::vector<std::string>{"3RDPARTY.DAT"}));

  // A new file is made the same way.
  file.Assign("NEW.DAT");
  file.RewriteReplacing();
  file.WriteLine("n");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("NEW.DAT"), "n\r\n");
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

}  // namespace
