// `lordsim serve`, the BBS front: telnet callers on a loopback port give a
// name, are seated on free nodes with door32.sys, and reach the door on the
// connection; the node is free again when the door ends. The door here is
// door32_probe, which reports what it was handed.
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/harness/harness.h"
#include "e2e/socket_caller.h"

namespace e2e {
namespace {

std::string DosPath(const std::string& path) {
  std::string dos = "C:" + path + "\\";
  for (char& c : dos) c = c == '/' ? '\\' : c;
  return dos;
}

TEST(LordsimServe, SeatsCallersOnFreeNodesAndFreesThem) {
  TempDir lord;
  ASSERT_TRUE(Lordsim({"init", lord.path(), "--nodes", "1"}));
  Front front(lord.path(), PROGRAM_door32_probe);
  ASSERT_NE(front.port(), 0) << front.process().StderrBytes();

  RawCaller mara(front.port());
  ASSERT_TRUE(mara.connected());
  mara.WaitFor("What is your name? ");
  std::string first = mara.got();
  EXPECT_EQ(first.substr(0, 9), B({kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kDo, kNaws}));
  // Agreed to the echo; DEL edits; the arrow key's sequence is dropped whole;
  // Enter as CR NUL.
  mara.Type(B({kIac, kDo, kEcho, kIac, kDo, kSga}) +
            "Marx\x7f"
            "\x1b[Da" +
            B({'\r', 0}));
  mara.WaitFor("PROBE");
  std::string shown = mara.got();
  EXPECT_NE(shown.find("What is your name? Marx\b \ba\r\nWelcome, Mara. You are on node 1."),
            std::string::npos)
      << shown;
  mara.WaitFor("alias Mara\r\n");
  const std::string& probe = mara.got();
  std::size_t at = probe.find("PROBE node 1 descriptor ");
  ASSERT_NE(at, std::string::npos) << probe;
  std::string descriptor = probe.substr(at + 24, probe.find(' ', at + 24) - at - 24);
  EXPECT_NE(probe.find(descriptor + " a stream socket record 1 alias Mara"), std::string::npos)
      << probe;
  EXPECT_EQ(ReadFile(lord / "node1/door32.sys"), CrLf({"2", descriptor, "38400", "Lordsim Test BBS",
                                                       "1", "Mara", "Mara", "10", "60", "1", "1"}));
  std::string node1 = ReadFile(lord / "NODE1.DAT");
  EXPECT_NE(node1.find("\r\nBBSTYPE DOOR32\r\n"), std::string::npos);
  EXPECT_NE(node1.find("\r\nBBSDROP " + DosPath(lord.path() + "/node1") + "\r\n"),
            std::string::npos);
  EXPECT_TRUE(Exists(lord / "INFO.1"));
  EXPECT_EQ(ReadFile(lord / "OUT.0"), CrLf({"Live Chat In Quorvan's Bar"}));

  // A second caller at the same time: the next node (written anew) and record.
  RawCaller tobin(front.port());
  tobin.WaitFor("name? ");
  tobin.Type("Tobin\r\n");
  tobin.WaitFor("alias Tobin");
  EXPECT_NE(tobin.got().find("PROBE node 2 descriptor"), std::string::npos);
  EXPECT_NE(ReadFile(lord / "NODE2.DAT").find("BBSTYPE DOOR32"), std::string::npos);
  EXPECT_NE(ReadFile(lord / "node2/door32.sys").find("\r\n2\r\nTobin\r\nTobin\r\n"),
            std::string::npos);

  // A name already on a node is asked again; a caller who leaves at the
  // prompt takes no node.
  {
    RawCaller twin(front.port());
    twin.WaitFor("name? ");
    twin.Type("MARA\r");
    twin.WaitFor("already.\r\nWhat is your name? ");
    EXPECT_NE(twin.got().find("Mara is on another node already."), std::string::npos);
  }
  EXPECT_TRUE(front.WaitForLog("left at the name prompt"));

  // The door reads the connection; when it ends, the node is free again and
  // the connection closed.
  mara.Type("hiq");
  mara.WaitFor("BYE");
  EXPECT_NE(mara.got().find("[h][i]BYE"), std::string::npos);
  EXPECT_TRUE(mara.WaitForClose());
  EXPECT_TRUE(front.WaitForLog("node 1 free again (QUORBAR ended with exit code 0)"));
  EXPECT_FALSE(Exists(lord / "INFO.1"));
  EXPECT_TRUE(Exists(lord / "INFO.2"));

  // Tobin hangs up: the door sees it, node 2 is free.
  tobin.Close();
  EXPECT_TRUE(front.WaitForLog("node 2 free again (QUORBAR ended with exit code 3)"));
  EXPECT_FALSE(Exists(lord / "INFO.2"));

  // Mara calls again: her record, the lowest free node.
  RawCaller again(front.port());
  again.WaitFor("name? ");
  again.Type("mara\r");
  again.WaitFor("alias Mara");
  EXPECT_NE(again.got().find("PROBE node 1 descriptor"), std::string::npos);
  EXPECT_NE(ReadFile(lord / "node1/door32.sys").find("\r\n1\r\nMara\r\n"), std::string::npos);

  // Stopping the front hangs up the nodes still running.
  front.process().Signal(SIGTERM);
  EXPECT_EQ(front.process().WaitForExit(), 0);
  EXPECT_TRUE(again.WaitForClose());
  EXPECT_FALSE(Exists(lord / "INFO.1"));
}

// The real telnet client in a pty: its default line mode turns into
// character mode on the front's offers (no double echo, DEL edits), and its
// own line mode (mode line) echoes locally with the front's echo off.
TEST(LordsimServe, TelnetClientInBothModes) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet client (inetutils-telnet)";
  TempDir lord;
  ASSERT_TRUE(Lordsim({"init", lord.path(), "--nodes", "2"}));
  Front front(lord.path(), PROGRAM_door32_probe);
  ASSERT_NE(front.port(), 0);

  int calls = 0;
  for (bool line_mode : {false, true}) {
    SCOPED_TRACE(line_mode ? "line mode" : "character mode");
    RunOptions options;
    options.argv = {"/usr/bin/telnet", "127.0.0.1", std::to_string(front.port())};
    Process telnet(options);
    ASSERT_TRUE(telnet.WaitForConsole("What is your name?"));
    if (line_mode) {
      telnet.TypeLocal("\x1d");  // Ctrl-]: the client's own prompt
      ASSERT_TRUE(telnet.WaitForConsole("telnet>"));
      telnet.TypeLocal("mode line\r");
    }
    telnet.TypeLocal("Marx");
    ASSERT_TRUE(telnet.WaitForConsole("Marx"));
    telnet.TypeLocal(
        "\x7f"
        "a\r");
    ASSERT_TRUE(telnet.WaitForConsole("alias Mara")) << telnet.Console().Text();
    const std::string name = line_mode ? "Mara" : "What is your name? Mara";
    bool found = false;
    for (int row = 1; row <= 25; ++row) found = found || telnet.Console().Row(row) == name;
    EXPECT_TRUE(found) << telnet.Console().Text();
    EXPECT_FALSE(telnet.Console().Contains("MMaa"));
    EXPECT_TRUE(telnet.Console().Contains("Welcome, Mara. You are on node 1."));
    telnet.TypeLocal(line_mode ? "ok\r" : "ok");
    EXPECT_TRUE(telnet.WaitForConsole("[o][k]")) << telnet.Console().Text();
    telnet.TypeLocal(line_mode ? "q\r" : "q");
    EXPECT_EQ(telnet.WaitForExit(), 0);
    EXPECT_NE(telnet.StderrBytes().find("Connection closed by foreign host."), std::string::npos);
    EXPECT_TRUE(front.WaitForLog("node 1 free again", ++calls));
  }
  front.process().Signal(SIGTERM);
  EXPECT_EQ(front.process().WaitForExit(), 0);
}

}  // namespace
}  // namespace e2e
