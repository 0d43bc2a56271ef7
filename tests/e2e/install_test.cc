// make install's rules as a sysop runs them: the build installed into a
// temporary DESTDIR under a prefix, the installed programs run from there,
// the manual pages formatted without a warning, and a node started from the
// installed program with an installed example as its node control file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "e2e/installed_files.h"

namespace e2e {
namespace {

class Install : public ::testing::Test {
 protected:
  // Installs the build under the prefix into the test's DESTDIR; returns
  // where the prefix lies there.
  std::string InstallUnder(const std::string& prefix) {
    const Answer answer = RunForShell({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix},
                                      {}, {{"DESTDIR", destdir_.path()}});
    EXPECT_EQ(answer.exit_code, 0) << answer.out << answer.err;
    return destdir_.path() + prefix;
  }

  TempDir destdir_;
};

TEST_F(Install, PutsEachFileUnderThePrefixInDestdir) {
  const std::string usr = InstallUnder("/usr");
  EXPECT_EQ(FilesUnder(destdir_.path() + "/usr"), kInstalledFiles);
  struct stat program {};
  ASSERT_EQ(::stat((usr + "/games/QUORBAR").c_str(), &program), 0);
  EXPECT_EQ(program.st_mode & 0777, 0755u);
  EXPECT_EQ(ReadFile(usr + "/share/doc/quorvans-bar/examples/NODE1-door32.DAT"),
            ReadFile(std::string(QUORBAR_EXAMPLES) + "/NODE1-door32.DAT"));

  const std::string opt = InstallUnder("/opt/quorbar");
  EXPECT_EQ(FilesUnder(opt), kInstalledFiles);
}

TEST_F(Install, InstalledProgramsRunFromThere) { ExpectInstalledProgramsRun(InstallUnder("/usr")); }

// groff as man runs it, every warning on: nothing to say about any page;
// and man --warnings -l shows each without a word on standard error.
TEST_F(Install, ManualPagesRenderWithoutWarnings) {
  if (!Exists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  const std::string man = InstallUnder("/usr") + "/share/man";
  for (const std::string page : {"man6/QUORBAR.6.gz", "man6/modinst.6.gz", "man8/barlink.8.gz"}) {
    SCOPED_TRACE(page);
    ExpectDebianCompressed(man + "/" + page);
    const Answer lint =
        RunForShell({"/bin/sh", "-c", "gzip -dc \"$0\" | groff -man -ww -z", man + "/" + page});
    EXPECT_EQ(lint.exit_code, 0);
    EXPECT_EQ(lint.err, "");
    const Answer text = RunForShell(
        {"/bin/sh", "-c", "gzip -dc \"$0\" | groff -man -Tutf8 -P-cbou", man + "/" + page});
    EXPECT_NE(text.out.find(std::string("Quorvan's Bar ") + QUORBAR_VERSION), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("SYNOPSIS"), std::string::npos);
    if (Exists("/usr/bin/man")) {
      const Answer shown = RunForShell({"/usr/bin/man", "--warnings", "-l", man + "/" + page}, {},
                                       {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}});
      EXPECT_EQ(shown.exit_code, 0) << shown.err;
      EXPECT_EQ(shown.err, "");
      EXPECT_NE(shown.out.find("EXIT STATUS"), std::string::npos) << shown.out;
    }
  }
}

// The sysop's keys of the README's table are those QUORBAR(6) lists, each
// under its own tag, so that neither names a key the other lacks.
TEST_F(Install, ManualPageHoldsTheReadmesSysopKeys) {
  if (!Exists("/usr/bin/man")) GTEST_SKIP() << "man is not installed";
  const std::string readme = ReadFile(std::string(QUORBAR_EXAMPLES) + "/../README.md");
  const std::string head = "| Key | Does |\n|---|---|\n";
  const std::size_t table = readme.find(head);
  ASSERT_NE(table, std::string::npos);
  std::vector<std::string> keys;
  for (std::size_t at = table + head.size(); readme.compare(at, 2, "| ") == 0;
       at = readme.find('\n', at) + 1) {
    std::string key = readme.substr(at + 2, readme.find(" |", at + 2) - at - 2);
    for (std::size_t slash; (slash = key.find(" / ")) != std::string::npos;) {
      keys.push_back(key.substr(0, slash));
      key.erase(0, slash + 3);
    }
    keys.push_back(key);
  }
  ASSERT_GE(keys.size(), 5u);
  const Answer shown =
      RunForShell({"/usr/bin/man", "-l", InstallUnder("/usr") + "/share/man/man6/QUORBAR.6.gz"}, {},
                  {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  const std::size_t from = shown.out.find("\nSYSOP KEYS\n");
  ASSERT_NE(from, std::string::npos) << shown.out;
  const std::string section =
      shown.out.substr(from, shown.out.find("\nTHE EDITOR'S FIELDS\n", from) - from);
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    // A tag at the list's indent, alone or first or second of two.
    const std::regex tag("\n {7}([^ ]+, )?" + key + "(,[^\n]*)?( +|\n)");
    EXPECT_TRUE(std::regex_search(section, tag)) << section;
  }
}

// A node from the installed program, its node control file the installed
// example for a BBS that runs its doors on a pty, with the drop directory
// set as the sysop sets it: the caller on standard input and output enters
// the bar and leaves again.
TEST_F(Install, ANodeRunsWithAnInstalledExample) {
  const std::string usr = InstallUnder("/usr");
  TempDir lord;
  Lordsim({"init", lord.path(), "--nodes", "1"});
  Lordsim({"visit", lord.path(), "--node", "1", "--record", "0", "--name", "Mara"});
  const std::string drop = lord / "node1";
  ASSERT_EQ(::mkdir(drop.c_str(), 0755), 0);
  WriteFile(drop + "/door32.sys", "0\n0\n38400\nHarbour BBS\n1\nMara\nMara\n10\n60\n1\n1\n");
  std::string dos_drop = "C:" + drop;
  for (char& c : dos_drop) c = c == '/' ? '\\' : c;
  std::string control = ReadFile(usr + "/share/doc/quorvans-bar/examples/NODE1-stdio.DAT");
  const std::string example_drop = "C:\\srv\\bbs\\node1";
  ASSERT_NE(control.find(example_drop), std::string::npos);
  control.replace(control.find(example_drop), example_drop.size(), dos_drop);
  WriteFile(lord / "NODE1.DAT", control);

  RunOptions options;
  options.argv = {usr + "/games/QUORBAR", "1"};
  options.cwd = lord.path();
  Process node(options);
  ASSERT_TRUE(node.WaitForConsole("Mara has entered the bar.", 30000ms)) << node.Console().Text();
  // Typed once the node reads the line: the first key until it echoes.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::size_t from = node.ConsoleBytes().size();
    node.TypeLocal("%");
    if (node.WaitUntil([&] { return node.ConsoleBytes().find('%', from) != std::string::npos; },
                       1000ms))
      break;
  }
  node.TypeLocal("QUIT\r");
  ASSERT_TRUE(node.WaitForConsole("<MORE>")) << node.Console().Text();
  node.TypeLocal("x");
  EXPECT_EQ(node.WaitForExit(), 0);
  EXPECT_FALSE(Exists(lord / "OUT.0"));
}

}  // namespace
}  // namespace e2e
