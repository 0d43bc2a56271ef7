// DOS paths as every system's resolver must take them, relative to the
// working directory: letter case, "." and "..", both separators, and the
// codes of what is missing (2 for the last part, 3 for a directory on the
// way or a drive that is not there).
#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/host_path.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform_temp_dir.h"

namespace {

using platform::ResolveExisting;
using platform::ResolveForCreate;

class PlatformDosNames : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MakeDir("Lord/Sub");
    Put("Lord/Player.Dat", "p");
    Put("Lord/File.txt", "x");
  }
  // The text of the file a DOS name reads, as the file layer reads it.
  std::string Read(const std::string& dos) {
    platform::TextFile file(dos);
    file.Reset();
    std::string text;
    file.ReadRest(text);
    file.Close();
    return platform::IoResult() == 0 ? text : "(failed)";
  }
};

TEST_F(PlatformDosNames, NamesMatchIgnoringCaseAndEitherSeparator) {
  for (const char* dos : {"LORD\\PLAYER.DAT", "lord\\player.dat", "Lord/Player.Dat",
                          "LORD\\.\\SUB\\..\\PLAYER.DAT", ".\\LORD\\\\PLAYER.DAT"}) {
    EXPECT_EQ(ResolveExisting(dos).error, 0) << dos;
    EXPECT_EQ(Read(dos), "p") << dos;
  }
  EXPECT_EQ(ResolveExisting(Dos("LORD\\PLAYER.DAT")).error, 0);
  EXPECT_EQ(Read(Dos("LORD\\PLAYER.DAT")), "p");
  EXPECT_EQ(ResolveExisting("LORD\\SUB\\").error, 0);
  // Below the working directory and back.
  ASSERT_EQ(platform::ChangeWorkingDirectory(Host("Lord/Sub")), 0);
  EXPECT_EQ(Read("..\\PLAYER.DAT"), "p");
}

TEST_F(PlatformDosNames, MissingPartsGiveTheirCodes) {
  struct Case {
    const char* dos;
    int existing;  // ResolveExisting
    int create;    // ResolveForCreate
  };
  const Case cases[] = {
      {"LORD\\NOFILE.DAT", 2, 0},
      {"NODIR\\PLAYER.DAT", 3, 3},
      {"LORD\\FILE.TXT\\X", 3, 3},  // a file where a directory is wanted
      {"LORD\\FILE.TXT\\", 3, 3},
      {"1:\\X", 3, 3},
      {"", 2, 3},
  };
  for (const Case& c : cases) {
    const platform::HostPath existing = ResolveExisting(c.dos);
    EXPECT_EQ(existing.error, c.existing) << c.dos;
    if (existing.error != 0) {
      EXPECT_TRUE(existing.host.empty()) << c.dos;
    }
    EXPECT_EQ(ResolveForCreate(c.dos).error, c.create) << c.dos;
  }
  const std::string with_nul("LORD\\PLAYER.DAT\0.txt", 20);
  EXPECT_EQ(ResolveExisting(with_nul).error, 2);
}

}  // namespace
