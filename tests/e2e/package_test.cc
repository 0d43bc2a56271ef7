// The Debian package, built in the test run from the build's install rules
// (CPack's DEB generator): its files are the installed ones and nothing
// else, its programs stripped and its dependencies found from them, and it
// runs unpacked with dpkg-deb -x. lintian, where installed, finds neither an
// error nor a warning in it.
#include <gtest/gtest.h>

#include "e2e/installed_files.h"

namespace e2e {
namespace {

// CPack (which strips and runs dpkg-shlibdeps) and lintian take a few
// seconds on a quiet machine, many times that under a full test run.
constexpr Millis kToolTime = 60000ms;

std::string Field(const std::string& deb, const std::string& field) {
  const Answer answer = RunForShell({"/usr/bin/dpkg-deb", "-f", deb, field});
  EXPECT_EQ(answer.exit_code, 0) << answer.err;
  return answer.out;
}

TEST(Package, BuildsAndRunsUnpacked) {
  if (!Exists("/usr/bin/dpkg-deb") || !Exists("/usr/bin/dpkg-shlibdeps") ||
      !Exists("/usr/bin/file")) {
    GTEST_SKIP() << "dpkg-dev and file are not installed";
  }
  TempDir out;
  const Answer cpack = RunForShell(
      {CPACK_COMMAND, "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", out.path()},
      {}, {}, kToolTime);
  ASSERT_EQ(cpack.exit_code, 0) << cpack.out << cpack.err;
  std::string deb;
  for (const std::string& name : ListDirectory(out.path())) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".deb") deb = out / name;
  }
  ASSERT_NE(deb, "") << cpack.out;
  const std::string named = std::string("quorvans-bar_") + QUORBAR_VERSION + "_";
  EXPECT_EQ(deb.substr(deb.rfind('/') + 1, named.size()), named);

  // Its files: the installed ones under /usr, owned by root.
  const Answer contents = RunForShell({"/usr/bin/dpkg-deb", "-c", deb});
  ASSERT_EQ(contents.exit_code, 0) << contents.err;
  std::vector<std::string> files;
  std::size_t at = 0;
  while (at < contents.out.size()) {
    const std::size_t end = contents.out.find('\n', at);
    const std::string line = contents.out.substr(at, end - at);
    at = end == std::string::npos ? contents.out.size() : end + 1;
    EXPECT_EQ(line.find(" root/root "), 10u) << line;
    if (line[0] != 'd') files.push_back(line.substr(line.find(" ./usr/") + 7));
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, kInstalledFiles);

  EXPECT_EQ(Field(deb, "Package"), "quorvans-bar\n");
  EXPECT_EQ(Field(deb, "Version"), std::string(QUORBAR_VERSION) + "\n");
  EXPECT_EQ(Field(deb, "Section"), "games\n");
  const std::string depends = Field(deb, "Depends");
  EXPECT_NE(depends.find("libc6 (>= "), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6 (>= "), std::string::npos) << depends;
  EXPECT_NE(depends.find("libmosquitto1 (>= "), std::string::npos) << depends;
  EXPECT_EQ(Field(deb, "Description")
                .rfind("live chat room for the BBS door game LORD\n Quorvan's Bar is", 0),
            0u);

  TempDir root;
  ASSERT_EQ(RunForShell({"/usr/bin/dpkg-deb", "-x", deb, root.path()}).exit_code, 0);
  for (const char* program : {"games/QUORBAR", "games/modinst", "sbin/barlink"}) {
    const Answer kind =
        RunForShell({"/usr/bin/file", "-b", root.path() + "/usr/" + std::string(program)});
    EXPECT_NE(kind.out.find(", stripped"), std::string::npos) << program << ": " << kind.out;
  }
  ExpectDebianCompressed(root.path() + "/usr/share/man/man6/QUORBAR.6.gz");
  ExpectInstalledProgramsRun(root.path() + "/usr");

  if (!Exists("/usr/bin/lintian")) return;
  const Answer lintian =
      RunForShell({"/usr/bin/lintian", "--fail-on", "error,warning", deb}, {}, {}, kToolTime);
  EXPECT_EQ(lintian.exit_code, 0) << lintian.out << lintian.err;
  EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
  EXPECT_EQ(lintian.out.find("W: "), std::string::npos) << lintian.out;
}

}  // namespace
}  // namespace e2e
