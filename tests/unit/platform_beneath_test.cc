// Files reached beneath their directory: a directory link planted inside a
// drive, in any part of a path (also as the parent of the data directory),
// leads nowhere outside it, and a directory swapped for a link once a file
// was reached changes nothing of what the file layer then does to it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/lock_files.h"
#include "platform/files/record_file.h"
#include "platform/files/text_file.h"
#include "platform_temp_dir.h"

namespace {

using platform::IoResult;
using platform::TextFile;

class PlatformBeneath : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MakeDir("outside/BAR");
    Put("outside/NACT1.DAT", "keep\r\n");
    Put("outside/BAR/NACT1.DAT", "keep\r\n");
    MakeDir("real");
    ASSERT_EQ(::symlink((dir_ + "/outside").c_str(), Host("link").c_str()), 0);
  }
  // Every name under outside/ with its bytes.
  std::vector<std::string> Outside() const {
    std::vector<std::string> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Host("outside"))) {
      seen.push_back(entry.path().string().substr(dir_.size()) +
                     (entry.is_regular_file()
                          ? "=" + Get(entry.path().string().substr(dir_.size() + 1))
                          : ""));
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  }
};

struct Operation {
  const char* what;
  std::function<int(const std::string& dos)> run;  // the DOS code it ended with
};

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"read",
       [](const std::string& dos) {
         TextFile file(dos);
         file.Reset();
         return IoResult();
       }},
      {"append or create",
       [](const std::string& dos) {
         TextFile file(dos);
         file.AppendOrCreate();
         const int code = IoResult();
         file.WriteLine("planted");
         if (code == 0) file.Close();
         IoResult();
         return code;
       }},
      {"rewrite",
       [](const std::string& dos) {
         TextFile file(dos);
         file.Rewrite();
         return IoResult();
       }},
      {"replace",
       [](const std::string& dos) {
         TextFile file(dos);
         file.RewriteReplacing();
         const int code = IoResult();
         if (code == 0) file.Close();
         IoResult();
         return code;
       }},
      {"erase",
       [](const std::string& dos) {
         platform::Erase(dos);
         return IoResult();
       }},
      {"create new", [](const std::string& dos) { return platform::CreateNewFile(dos); }},
      {"lock",
       [](const std::string& dos) {
         const int code = platform::TakeLockFile(dos);
         (void)platform::ReleaseLockFile(dos);  // the take's code is what is looked at
         IoResult();
         return code;
       }},
      {"record file",
       [](const std::string& dos) {
         platform::RecordFile file(dos);
         file.Reset(1);
         return IoResult();
       }},
      {"find",
       [](const std::string& dos) {
         return platform::FindEntry(dos, nullptr) ? 0 : platform::kPathNotFound;
       }},
  };
  return operations;
}

TEST_F(PlatformBeneath, ALinkInAnyPartOfAPathLeadsNowhereOutside) {
  ::setenv("QUORBAR_DRIVE_D", dir_.c_str(), 1);
  const char* const paths[] = {
      "link\\NACT1.DAT",       // a link as a directory part
      "LINK\\nact1.dat",       // found by the search that ignores letter case
      "link\\BAR\\NACT1.DAT",  // a link as the data directory's parent
      "D:\\link\\NACT1.DAT",   // beneath a drive's root
      "real\\..\\link\\NACT1.DAT",
      "C:\\LINK\\NACT1.DAT",  // from the host root: C: is "/", the link lies below it
  };
  const std::vector<std::string> before = Outside();
  for (const char* path : paths) {
    std::string dos = path;
    if (dos.rfind("C:", 0) == 0) dos = Dos() + dos.substr(2);
    for (const Operation& op : Operations()) {
      EXPECT_EQ(op.run(dos), platform::kPathNotFound) << op.what << " " << dos;
      EXPECT_EQ(Outside(), before) << op.what << " " << dos;
    }
  }
  EXPECT_FALSE(platform::DirectoryOpenToEveryone("link\\"));
}

// The directory of a file being replaced is swapped for a link between the
// open and the close: the new version goes where the old one was, beside it,
// and nothing at the link's end is replaced or left behind.
TEST_F(PlatformBeneath, AReplacementStaysInTheDirectoryItWasOpenedIn) {
  MakeDir("data");
  Put("data/LIST.DAT", "old\r\n");
  Put("outside/LIST.DAT", "keep\r\n");
  TextFile file("data\\LIST.DAT");
  file.RewriteReplacing();
  ASSERT_EQ(IoResult(), 0);
  std::filesystem::rename(Host("data"), Host("moved"));
  ASSERT_EQ(::symlink((dir_ + "/outside").c_str(), Host("data").c_str()), 0);
  const std::vector<std::string> before = Outside();
  file.WriteLine("new");
  file.Close();
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(Get("moved/LIST.DAT"), "new\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("moved")), {}), 1);
  EXPECT_EQ(Outside(), before);
}

// A lock is released in the directory it was taken in, whatever now stands
// at that directory's name.
TEST_F(PlatformBeneath, ALockIsReleasedWhereItWasTaken) {
  MakeDir("data");
  ASSERT_EQ(platform::TakeLockFile("data\\NACT1.DAX"), 0);
  std::filesystem::rename(Host("data"), Host("moved"));
  ASSERT_EQ(::symlink((dir_ + "/outside").c_str(), Host("data").c_str()), 0);
  Put("outside/NACT1.DAX", "");
  const std::vector<std::string> before = Outside();
  EXPECT_EQ(platform::ReleaseLockFile("data\\NACT1.DAX"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("moved/NACT1.DAX")));
  EXPECT_EQ(Outside(), before);
}

}  // namespace
