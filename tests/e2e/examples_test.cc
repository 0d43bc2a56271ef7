// The examples a sysop copies, read by what reads them on a board (the node
// control files and the link's configuration are read by the programs' own
// readers in the unit tests): the script that writes a board's node control
// files, the tmpfiles.d line read by systemd-tmpfiles, and the link's
// service unit and the telnet daemon's units checked by systemd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/shell_answers.h"

namespace e2e {
namespace {

const std::string kExamples = QUORBAR_EXAMPLES;

// Each node's file is node 1's with the drop directory's node1 made its
// own; a line that merely mentions node1 stays as it is.
TEST(Examples, MakeNodesWritesEachNodesControlFile) {
  TempDir lord;
  const std::string node1 = ReadFile(kExamples + "/NODE1-door32.DAT") +
                            CrLf({"; see node1\\ for the drop file", "bbsdrop D:\\Node1"});
  WriteFile(lord / "NODE1.DAT", node1);
  WriteFile(lord / "NODE3.DAT", "old");
  const Answer run = RunForShell({"/bin/sh", kExamples + "/make-nodes.sh", lord.path(), "3"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ListDirectory(lord.path()),
            (std::vector<std::string>{"NODE1.DAT", "NODE2.DAT", "NODE3.DAT"}));
  EXPECT_EQ(ReadFile(lord / "NODE1.DAT"), node1);
  for (const std::string n : {"2", "3"}) {
    SCOPED_TRACE("node " + n);
    std::string expected = node1;
    const std::string drop = "BBSDROP C:\\srv\\bbs\\node1\\";
    expected.replace(expected.find(drop), drop.size(), "BBSDROP C:\\srv\\bbs\\node" + n + "\\");
    expected.replace(expected.find("bbsdrop D:\\Node1"), 16, "bbsdrop D:\\Node" + n);
    EXPECT_EQ(ReadFile(lord / ("NODE" + n + ".DAT")), expected);
  }

  // Wrong use says so and writes nothing.
  TempDir empty;
  EXPECT_EQ(RunForShell({"/bin/sh", kExamples + "/make-nodes.sh", empty.path(), "3"}).exit_code, 1);
  EXPECT_EQ(RunForShell({"/bin/sh", kExamples + "/make-nodes.sh", lord.path(), "x"}).exit_code, 2);
  EXPECT_EQ(ListDirectory(empty.path()), std::vector<std::string>{});
}

// systemd-tmpfiles, given a root with the BBS's group, makes the chat
// directory as the README asks for it: the group's, mode 2770.
TEST(Examples, TmpfilesLineMakesTheChatDirectory) {
  if (!Exists("/usr/bin/systemd-tmpfiles")) GTEST_SKIP() << "systemd-tmpfiles is not installed";
  TempDir root;
  ASSERT_EQ(::mkdir((root / "etc").c_str(), 0755), 0);
  WriteFile(root / "etc/group", "root:x:0:\nbbs:x:4242:\n");
  WriteFile(root / "etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
  const Answer run = RunForShell({"/usr/bin/systemd-tmpfiles", "--create", "--root=" + root.path(),
                                  kExamples + "/quorbar-tmpfiles.conf"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  struct stat made {};
  ASSERT_EQ(::stat((root / "dev/shm/quorbar").c_str(), &made), 0);
  EXPECT_TRUE(S_ISDIR(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777, 02770u);
  EXPECT_EQ(made.st_gid, 4242u);
}

// The unit as systemd reads it, with the link where the build has it: no
// unknown key, no bad value.
TEST(Examples, LinkServiceUnitVerifies) {
  if (!Exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  TempDir dir;
  std::string unit = ReadFile(kExamples + "/barlink.service");
  const std::string installed = "/usr/sbin/barlink";
  ASSERT_NE(unit.find("ExecStart=" + installed), std::string::npos);
  unit.replace(unit.find("ExecStart=" + installed) + 10, installed.size(), BARLINK_BINARY);
  WriteFile(dir / "barlink.service", unit);
  const Answer verify =
      RunForShell({"/usr/bin/systemd-analyze", "verify", "--man=no", dir / "barlink.service"});
  EXPECT_EQ(verify.exit_code, 0) << verify.err;
  EXPECT_EQ(verify.err, "");
}

// The telnet daemon's units as systemd reads them: the socket, and the
// service each connection starts (an instance of the template).
TEST(Examples, TelnetUnitsVerify) {
  if (!Exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  TempDir dir;
  for (const std::string unit : {"quorbar-telnet.socket", "quorbar-telnet@.service"}) {
    WriteFile(dir / unit, ReadFile(kExamples + "/" + unit));
  }
  EXPECT_NE(ReadFile(dir / "quorbar-telnet.socket").find("\nAccept=yes\n"), std::string::npos);
  EXPECT_NE(ReadFile(dir / "quorbar-telnet@.service").find("\nUser=bbs\n"), std::string::npos);
  const Answer verify =
      RunForShell({"/usr/bin/systemd-analyze", "verify", "--man=no", dir / "quorbar-telnet.socket",
                   dir / "quorbar-telnet@1.service"});
  EXPECT_EQ(verify.exit_code, 0) << verify.err;
  EXPECT_EQ(verify.err, "");
}

}  // namespace
}  // namespace e2e
