// Callers of a BBS of today: the real telnet client and raw sockets through
// the BBS front (`lordsim serve`, QUORBAR on the handed-over connection),
// the connect-back link, UTF-8 callers, and a DOOR32.SYS descriptor that is
// no socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/harness/harness.h"
#include "e2e/socket_caller.h"

namespace e2e {
namespace {

class SocketLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Lordsim({"init", lord_.path(), "--nodes", "2"})); }
  // The bytes of the message files other nodes read (the bar's chat files).
  std::string ChatFiles() {
    std::string all;
    for (const std::string& name : ListDirectory(lord_.path())) {
      if (name.rfind("QBMSG", 0) == 0 || name.rfind("MSG", 0) == 0) all += ReadFile(lord_ / name);
    }
    return all;
  }
  TempDir lord_;
};

Process* Telnet(std::vector<std::unique_ptr<Process>>& owned, int port) {
  RunOptions options;
  options.argv = {"/usr/bin/telnet", "127.0.0.1", std::to_string(port)};
  owned.push_back(std::make_unique<Process>(options));
  return owned.back().get();
}

bool HaveTelnet() { return access("/usr/bin/telnet", X_OK) == 0; }

// The same for a telnet client's keyboard.
void TypeLine(Process& telnet, const std::string& line) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::size_t from = telnet.ConsoleBytes().size();
    telnet.TypeLocal(line.substr(0, 1));
    if (telnet.WaitUntil(
            [&] { return telnet.ConsoleBytes().find(line[0], from) != std::string::npos; },
            1000ms)) {
      break;
    }
  }
  telnet.TypeLocal(line.substr(1));
}

// Two telnet clients in their default mode (character at a time once the
// door offered its echo): the entry screen from row 1, chat both ways,
// Backspace as DEL, %QUIT frees the node, closing telnet ends the node as a
// hang-up does.
TEST_F(SocketLinkTest, TwoTelnetCallersChat) {
  if (!HaveTelnet()) GTEST_SKIP() << "no telnet client (inetutils-telnet)";
  Front front(lord_.path(), QUORBAR_BINARY);
  ASSERT_NE(front.port(), 0) << front.process().StderrBytes();
  std::vector<std::unique_ptr<Process>> owned;
  Process& ann = *Telnet(owned, front.port());
  ASSERT_TRUE(ann.WaitForConsole("What is your name?"));
  ann.TypeLocal("Ann\r");
  ASSERT_TRUE(ann.WaitForConsole("Ann has entered the bar.", 30000ms)) << ann.Console().Text();
  EXPECT_NE(ann.Console().Row(1).find("Quorvan's Bar"), std::string::npos) << ann.Console().Text();

  Process& bob = *Telnet(owned, front.port());
  ASSERT_TRUE(bob.WaitForConsole("What is your name?"));
  bob.TypeLocal("Bob\r");
  ASSERT_TRUE(bob.WaitForConsole("Bob has entered the bar.", 30000ms)) << bob.Console().Text();
  EXPECT_NE(bob.Console().Row(1).find("Quorvan's Bar"), std::string::npos) << bob.Console().Text();
  EXPECT_TRUE(ann.WaitForConsole("Bob has entered the bar."));

  TypeLine(ann, "hellx");
  ASSERT_TRUE(ann.WaitForConsole("hellx"));
  ann.TypeLocal(
      "\x7f"
      "o there\r");
  EXPECT_TRUE(bob.WaitForConsole("[Ann] hello there")) << bob.Console().Text();
  EXPECT_TRUE(ann.WaitForConsole("[Ann] hello there")) << ann.Console().Text();
  EXPECT_FALSE(ann.Console().Contains("hhello"));  // no echo of the client's own
  TypeLine(bob, "hi Ann\r");
  EXPECT_TRUE(ann.WaitForConsole("[Bob] hi Ann")) << ann.Console().Text();
  EXPECT_TRUE(bob.WaitForConsole("[Bob] hi Ann")) << bob.Console().Text();

  TypeLine(bob, "%QUIT\r");
  ASSERT_TRUE(bob.WaitForConsole("<MORE>")) << bob.Console().Text();
  bob.TypeLocal("\r");
  EXPECT_EQ(bob.WaitForExit(), 0);
  EXPECT_TRUE(front.WaitForLog("node 2 free again (QUORBAR ended with exit code 0)"))
      << front.process().StderrBytes();
  EXPECT_FALSE(Exists(lord_ / "OUT.1"));  // he left the bar
  EXPECT_TRUE(ann.WaitForConsole("Bob"));

  // Ann closes her telnet: the node ends as on a hang-up, and the front (as
  // LORD does when a module returns) takes her out of the bar.
  ann.TypeLocal("\x1d");
  ASSERT_TRUE(ann.WaitForConsole("telnet>"));
  ann.TypeLocal("close\r");
  EXPECT_TRUE(front.WaitForLog("node 1 free again (QUORBAR ended with exit code 0)"))
      << front.process().StderrBytes();
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
  EXPECT_FALSE(Exists(lord_ / "OUT.0"));
  EXPECT_NE(ReadFile(lord_ / "node1/console.log").find("Carrier Dropped"), std::string::npos);
}

// The client's own line mode: it echoes locally until the door offers its
// echo; from then on every line shows once.
TEST_F(SocketLinkTest, TelnetLineModeShowsEachLineOnce) {
  if (!HaveTelnet()) GTEST_SKIP() << "no telnet client (inetutils-telnet)";
  Front front(lord_.path(), QUORBAR_BINARY);
  std::vector<std::unique_ptr<Process>> owned;
  Process& ann = *Telnet(owned, front.port());
  ASSERT_TRUE(ann.WaitForConsole("What is your name?"));
  ann.TypeLocal("\x1d");
  ASSERT_TRUE(ann.WaitForConsole("telnet>"));
  ann.TypeLocal("mode line\r");
  ann.TypeLocal("Ann\r");
  ASSERT_TRUE(ann.WaitForConsole("Ann has entered the bar.", 30000ms)) << ann.Console().Text();
  TypeLine(ann, "once only\r");
  ASSERT_TRUE(ann.WaitForConsole("[Ann] once only")) << ann.Console().Text();
  EXPECT_EQ(Count(ann.Console().Text(), "once only"), 2) << ann.Console().Text();  // typed, posted
  EXPECT_FALSE(ann.Console().Contains("oonce")) << ann.Console().Text();
}

// Raw sockets through the front and QUORBAR, one telnet case each: what the
// caller sends in the bar, and what the posted line must hold.
struct RawCase {
  const char* what;
  std::vector<std::string> pieces;  // sent one by one, with a pause between
  std::string posted;               // the text of "[Ann] ..." on the other node
};

TEST_F(SocketLinkTest, RawTelnetCasesThroughTheDoor) {
  const RawCase kCases[] = {
      // One key 255, which a line shows as a full stop, as every code of the
      // upper half from a code page 437 caller.
      {"IAC IAC is 255", {"a" + B({kIac, kIac}) + "b\r"}, "a.b"},
      {"a command split across reads",
       {"c" + B({kIac}), B({kDo}), B({kTerminalType}) + "d\r"},
       "cd"},
      {"SB NAWS ... SE skipped",
       {"e" + B({kIac, kSb, kNaws, 0, 80, 0, 25, kIac, kSe}) + "f\r"},
       "ef"},
      {"SB split across reads",
       {"g" + B({kIac, kSb, kNaws, 0}), B({132, 0, 50, kIac}), B({kSe}) + "h\r"},
       "gh"},
      {"CR NUL is one Enter, posted without another key", {"first" + B({'\r', 0})}, "first"},
      {"the line after CR NUL", {"second\r"}, "second"},
      {"CR LF is one Enter", {"third\r\n"}, "third"},
      {"the line after CR LF", {"fourth\r"}, "fourth"},
      {"NOP and GA skipped", {"i" + B({kIac, 241, kIac, 249}) + "j\r"}, "ij"},
  };
  Front front(lord_.path(), QUORBAR_BINARY);
  RawCaller ann(front.port());
  RawCaller bob(front.port());
  ASSERT_TRUE(ann.Enter("Ann")) << ann.got();
  ASSERT_TRUE(bob.Enter("Bob")) << bob.got();
  for (const RawCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::size_t from = bob.got().size();
    const std::size_t ann_from = ann.got().size();
    ann.TypeLine(c.pieces);
    EXPECT_TRUE(bob.WaitFor(c.posted + "\r\n", from)) << bob.got().substr(from);
    // Ann's own copy, not the echo of her typing: the next line's first key
    // must not be taken for its echo by a letter of this one.
    ASSERT_TRUE(ann.WaitFor("] \x1b[37m" + c.posted + "\r\n", ann_from));
  }
  // Neither the NUL nor the LF made an empty line of its own.
  EXPECT_EQ(Count(bob.got(), "Ann\x1b[1;32m] \x1b[37m\r\n"), 0) << bob.got();

  // Option requests in the bar are answered once each, never echoed into
  // the line; the door's telnet starts fresh on the connection it was
  // handed, so the offers it repeats were already agreed and bring nothing.
  const std::size_t from = ann.got().size();
  ann.TypeLine(
      {"k", B({kIac, kDo, kBinary, kIac, kDo, kBinary, kIac, kWill, kTerminalType, kIac, kDont, 5}),
       "l\r"});
  EXPECT_TRUE(bob.WaitFor("kl\r\n"));
  // The answers go out before the rest of the line is read, so they are all
  // in once Ann's own copy of the line has come.
  ASSERT_TRUE(ann.WaitFor("kl\r\n", from));
  const std::string answers = ann.got().substr(from);
  EXPECT_EQ(Count(answers, B({kIac, kWill, kBinary})), 1) << answers;
  EXPECT_EQ(Count(answers, B({kIac, kDont, kTerminalType})), 1) << answers;
  EXPECT_EQ(Count(answers, B({kIac, kWont, 5})), 0) << answers;  // DONT of what is off: nothing
}

// A reset in the middle of output, and a caller who stops reading: each ends
// the node as a hang-up does, and the node is free again.
TEST_F(SocketLinkTest, ResetAndStalledCallerEndTheNode) {
  Front front(lord_.path(), QUORBAR_BINARY);
  {
    RawCaller ann(front.port());
    ASSERT_TRUE(ann.Enter("Ann")) << ann.got();
    ann.Type("%HELP\r");  // a screen of output on its way
    ann.Reset();
  }
  EXPECT_TRUE(front.WaitForLog("node 1 free again (QUORBAR ended with exit code 0)"))
      << front.process().StderrBytes();

  RawCaller bob(front.port(), 4096);
  ASSERT_TRUE(bob.Enter("Bob")) << bob.got();
  // Bob reads nothing more while Cy talks; his node's output fills the
  // connection and the link's buffer, and the node gives him up (after the
  // link's 10 s without progress) instead of waiting for ever.
  RawCaller cy(front.port());
  ASSERT_TRUE(cy.Enter("Cy")) << cy.got();
  const auto start = std::chrono::steady_clock::now();
  const std::string long_line(230, 'z');
  for (int i = 0; i < 1000 && Count(front.process().StderrBytes(), "free again") < 2; ++i) {
    const std::string tail = "#" + std::to_string(i) + "\r\n";
    const std::size_t from = cy.got().size();
    cy.TypeLine({long_line + tail.substr(0, tail.size() - 1)});
    ASSERT_TRUE(cy.WaitFor(tail, from, 5000)) << i;
  }
  EXPECT_TRUE(front.WaitForLog("node 1 free again (QUORBAR ended with exit code 0)", 2, 30000ms))
      << front.process().StderrBytes();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
  EXPECT_NE(ReadFile(lord_ / "node1/console.log").find("Carrier Dropped"), std::string::npos);
  // Cy is told Bob has left (a line whose letters would pass for the echo
  // of a key typed meanwhile), and is still served.
  ASSERT_TRUE(cy.WaitFor("Bob has left the bar.")) << cy.got();
  const std::size_t from = cy.got().size();
  cy.TypeLine({"still here\r"});
  EXPECT_TRUE(cy.WaitFor("] \x1b[37mstill here\r\n", from)) << cy.got().substr(from);
}

// A loopback port the test listens on, as a BBS that keeps the telnet side
// opens one for each door session.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }
  // The door's connection, or -1 when none came within the bound.
  int Accept(int bound_ms = 15000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, bound_ms) <= 0) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The connect-back link: the door connects to the port given by its switch
// and talks raw on it (no telnet by default), chatting with a node whose
// caller is on a COM pty.
TEST_F(SocketLinkTest, ConnectBackLinkChatsRaw) {
  ASSERT_TRUE(Lordsim({"visit", lord_.path(), "--node", "1", "--record", "0", "--name", "Mara"}));
  ASSERT_TRUE(Lordsim({"visit", lord_.path(), "--node", "2", "--record", "1", "--name", "Tobin"}));
  const std::string drop1 = lord_ / "drop1", drop2 = lord_ / "drop2";
  mkdir(drop1.c_str(), 0755);
  ASSERT_TRUE(Lordsim({"node", lord_.path(), "--node", "1", "--type", "DOOR32", "--drop", drop1}));
  // What such a BBS writes: comm type 2 and a handle that is not the
  // door's to use; the connection to the port is the link.
  WriteFile(drop1 + "/door32.sys", "2\n412\n38400\nHarbour BBS\n1\nMara\nMara\n10\n60\n1\n1\n");
  mkdir(drop2.c_str(), 0755);
  ASSERT_TRUE(Lordsim({"dropfile", drop2, "--name", "Tobin Caller"}));
  ASSERT_TRUE(Lordsim({"remote", lord_.path(), "--node", "2", "--drop", drop2}));

  Listener bbs;
  RunOptions options;
  options.argv = {LORDSIM_BINARY, "run", lord_.path(),
                  "--node",       "1",   "--quorbar",
                  QUORBAR_BINARY, "--",  "/A" + std::to_string(bbs.port())};
  Process node1(options);
  const int fd = bbs.Accept();
  ASSERT_GE(fd, 0) << node1.Console().Text();
  RawCaller mara(fd, true);
  ASSERT_TRUE(mara.WaitFor("Mara has entered the bar.", 0, 30000))
      << mara.got() << node1.Console().Text();
  EXPECT_EQ(mara.got().find('\xFF'), std::string::npos);  // no telnet on this link

  RunOptions options2;
  options2.argv = {LORDSIM_BINARY, "run", lord_.path(), "--node", "2", "--quorbar", QUORBAR_BINARY};
  options2.com1_on_pty = true;
  Process node2(options2);
  ASSERT_TRUE(node2.WaitForCaller("Tobin has entered the bar.", 30000ms)) << node2.Caller().Text();
  EXPECT_TRUE(mara.WaitFor("Tobin has entered the bar."));

  mara.TypeLine({"hello from the other port\r"});
  EXPECT_TRUE(node2.WaitForCaller("[Mara] hello from the other port")) << node2.Caller().Text();
  const std::size_t from = mara.got().size();
  for (const char ch : std::string("hi Mara")) {
    node2.TypeRemote(std::string(1, ch));
    node2.WaitForCallerBytes(std::string(1, ch), 2000ms);
  }
  node2.TypeRemote("\r");
  EXPECT_TRUE(mara.WaitFor("hi Mara\r\n", from)) << mara.got().substr(from);

  // The BBS ends the connection: a lost carrier, the node ends with 0.
  mara.Close();
  EXPECT_EQ(node1.WaitForExit(), 0);
  EXPECT_TRUE(node1.Console().Contains("Carrier Dropped")) << node1.Console().Text();
}

// UTF-8 callers: the start-up probe tells a UTF-8 terminal (one column for
// a two-byte character) from a code page 437 one (two columns) and from one
// that does not answer (code page 437); each caller then gets the bar's
// characters in its own set, and what either types reaches the other nodes'
// message files as code page 437.
TEST_F(SocketLinkTest, Utf8AndCp437CallersTogether) {
  // Dee is in the bar on a node nobody runs: her message file keeps what
  // the others post.
  ASSERT_TRUE(Lordsim({"visit", lord_.path(), "--node", "9", "--record", "7", "--name", "Dee"}));
  Front front(lord_.path(), QUORBAR_BINARY);
  const std::string probe = "\xC3\xA9\x1b[6n";
  auto call = [&](RawCaller& caller, const std::string& name, const std::string& report) {
    ASSERT_TRUE(caller.WaitFor("What is your name? "));
    caller.Type(B({kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kWont, kNaws}) + name + "\r\n");
    ASSERT_TRUE(caller.WaitFor(probe)) << caller.got();
    // The probe went out at the start of a line, and the line is erased after.
    EXPECT_NE(caller.got().find("\r\n" + probe), std::string::npos) << caller.got();
    if (!report.empty()) caller.Type(report);
    ASSERT_TRUE(caller.WaitFor(name + " has entered the bar.", 0, 30000)) << caller.got();
    EXPECT_NE(caller.got().find("\r\x1b[K", caller.got().find(probe)), std::string::npos);
  };
  RawCaller ann(front.port()), bob(front.port()), cy(front.port());
  call(ann, "Ann", "\x1b[5;2R");  // UTF-8
  call(bob, "Bob", "\x1b[5;3R");  // code page 437
  call(cy, "Cy", "");             // no answer

  std::size_t bob_from = bob.got().size(), cy_from = cy.got().size(), ann_from = ann.got().size();
  ann.TypeLine({"caf\u00E9 \u2502 \u20AC\r"});  // é, a box line, the euro sign
  EXPECT_TRUE(ann.WaitFor("] \x1b[37mcaf\u00E9 \u2502 ?\r\n", ann_from))
      << ann.got().substr(ann_from);
  EXPECT_TRUE(bob.WaitFor("] \x1b[37mcaf\x82 \xB3 ?\r\n", bob_from)) << bob.got().substr(bob_from);
  EXPECT_TRUE(cy.WaitFor("] \x1b[37mcaf\x82 \xB3 ?\r\n", cy_from)) << cy.got().substr(cy_from);
  EXPECT_NE(ReadFile(lord_ / "NACT9.DAT").find("caf\x82 \xB3 ?"), std::string::npos);

  // A code page 437 caller's letters are kept as well, as the same bytes;
  // a control code and 255 (IAC IAC on telnet) become full stops.
  ann_from = ann.got().size();
  bob_from = bob.got().size();
  bob.TypeLine({"b\x82\xE1\x07" + B({kIac, kIac}) + "\r"});
  EXPECT_TRUE(ann.WaitFor("] \x1b[37mb\u00E9\u00DF..\r\n", ann_from)) << ann.got().substr(ann_from);
  // The poster's own copy comes last: once he has it, so has every file.
  EXPECT_TRUE(bob.WaitFor("] \x1b[37mb\x82\xE1..\r\n", bob_from)) << bob.got().substr(bob_from);
  EXPECT_NE(ReadFile(lord_ / "NACT9.DAT").find("`%b\x82\xE1..\r\n"), std::string::npos);
}

// Standard input and output as the link (/S), as a BBS that runs its doors
// on a pty has it: the caller gets the door's output there and nothing of
// the local console (no status row, no screen-off notice), his keys are the
// caller's, and %QUIT ends the node as usual.
TEST_F(SocketLinkTest, StandardStreamsAsTheLink) {
  ASSERT_TRUE(Lordsim({"visit", lord_.path(), "--node", "1", "--record", "0", "--name", "Mara"}));
  const std::string drop = lord_ / "drop1";
  mkdir(drop.c_str(), 0755);
  ASSERT_TRUE(Lordsim({"node", lord_.path(), "--node", "1", "--type", "DOOR32", "--drop", drop}));
  WriteFile(drop + "/door32.sys", "0\n0\n38400\nHarbour BBS\n1\nMara\nMara\n10\n60\n1\n1\n");
  RunOptions options;
  options.argv = {LORDSIM_BINARY, "run",          lord_.path(), "--node", "1",
                  "--quorbar",    QUORBAR_BINARY, "--",         "/S"};
  Process node(options);
  ASSERT_TRUE(node.WaitForConsole("Mara has entered the bar.", 30000ms)) << node.Console().Text();
  EXPECT_NE(node.Console().Row(1).find("Quorvan's Bar"), std::string::npos)
      << node.Console().Text();
  EXPECT_FALSE(node.Console().Contains("Local screen mode turned off."));
  EXPECT_FALSE(node.Console().Contains("Node 1"));  // no status row
  TypeLine(node, "%QUIT\r");
  ASSERT_TRUE(node.WaitForConsole("<MORE>")) << node.Console().Text();
  node.TypeLocal("x");
  EXPECT_EQ(node.WaitForExit(), 0);
  EXPECT_FALSE(Exists(lord_ / "OUT.0"));
}

}  // namespace
}  // namespace e2e
