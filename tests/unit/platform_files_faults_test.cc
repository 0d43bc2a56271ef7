// Text file operations made to fail by the fault-injection hook: a failed
// replacement keeps the old file, and the hook counts and fails the
// operation it is asked to.
#include <filesystem>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/fault_injection.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform_files_fixture.h"

namespace {

using platform::IoResult;
using platform::TextFile;
using platform_test::Lines;
using platform_test::PlatformFiles;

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

}  // namespace
