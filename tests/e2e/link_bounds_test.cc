// The link's limits and its guards, with the real programs: a second link
// of one board refuses to run, a broker that takes the TCP connection and
// answers nothing is named as such.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "e2e/harness/harness.h"
#include "e2e/linked_board.h"
#include "e2e/mqtt_broker.h"

namespace e2e {
namespace {

// A LORD directory with the link's configuration, its chat files in LORD's
// directory, and a broker on a loopback port.
class UnbrokeredBoard {
 public:
  explicit UnbrokeredBoard(int port) {
    WriteFile(lord_ / "QUORBAR.dat", CrLf({"C:\\", ""}));
    WriteFile(lord_ / "barlink.conf",
              "broker_host = 127.0.0.1\nbroker_port = " + std::to_string(port) +
                  "\nnetwork = quorbar\nboard_id = dragon\n"
                  "board_name = Dragon's Lair\n");
  }
  const TempDir& lord() const { return lord_; }
  std::unique_ptr<Process> StartLink() const {
    RunOptions run;
    run.argv = {BARLINK_BINARY};
    run.cwd = lord_.path();
    run.console_on_pty = false;
    return std::make_unique<Process>(run);
  }

 private:
  TempDir lord_;
};

TEST(LinkGuard, ASecondLinkOfTheBoardIsRefusedNamingTheFirst) {
  const UnbrokeredBoard board(FreeLoopbackPort());  // nothing answers: the link keeps trying
  std::unique_ptr<Process> first = board.StartLink();
  ASSERT_TRUE(first->WaitUntil([&] { return Exists(board.lord() / "BARLINK.RUN"); }))
      << first->StderrBytes();
  ASSERT_TRUE(first->WaitUntil(
      [&] { return first->StderrBytes().find("cannot reach the broker") != std::string::npos; }));
  std::unique_ptr<Process> second = board.StartLink();
  EXPECT_EQ(second->WaitForExit(), 3);
  EXPECT_EQ(second->StderrBytes(), "barlink: another barlink (process " +
                                       std::to_string(first->pid()) +
                                       ") links this board already (BARLINK.RUN); this one ends\n");
  // The first goes on, and once it has stopped a link starts again.
  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitForExit(), 0);
  EXPECT_FALSE(Exists(board.lord() / "BARLINK.RUN"));
  std::unique_ptr<Process> again = board.StartLink();
  EXPECT_TRUE(again->WaitUntil([&] {
    return again->StderrBytes().find("cannot reach the broker") != std::string::npos;
  })) << again->StderrBytes();
  again->Signal(SIGTERM);
  EXPECT_EQ(again->WaitForExit(), 0);
  // A link killed outright leaves its guard to the next one.
  std::unique_ptr<Process> killed = board.StartLink();
  ASSERT_TRUE(killed->WaitUntil([&] { return Exists(board.lord() / "BARLINK.RUN"); }));
  killed->Signal(SIGKILL);
  killed->WaitForExit();
  std::unique_ptr<Process> next = board.StartLink();
  EXPECT_TRUE(next->WaitUntil([&] {
    return next->StderrBytes().find("cannot reach the broker") != std::string::npos;
  })) << next->StderrBytes();
  next->Signal(SIGTERM);
  EXPECT_EQ(next->WaitForExit(), 0);
}

// A control character in the data directory's name is refused before the
// link makes any file.
TEST(LinkDataDirectory, AControlCharacterIsRefused) {
  const UnbrokeredBoard board(1);
  WriteFile(board.lord() / "QUORBAR.dat", CrLf({"C:\\", "D:\\ba\tr\\"}));
  std::unique_ptr<Process> link = board.StartLink();
  EXPECT_EQ(link->WaitForExit(), 2);
  EXPECT_EQ(link->StderrBytes(),
            "barlink: the data directory in QUORBAR.dat holds a control character (code 9 at "
            "place 6): run QUORBAR CONFIG to mend it\n");
}

// A listening socket that nobody accepts: the kernel completes the TCP
// connection, and nothing ever answers the CONNECT.
TEST(LinkSilentBroker, IsNamedAsNoAnswerWithinTheWait) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  const UnbrokeredBoard board(port);
  std::unique_ptr<Process> link = board.StartLink();
  const std::string expected =
      "barlink: cannot reach the broker 127.0.0.1:" + std::to_string(port) +
      " (no answer from the broker within 10 s)\n";
  EXPECT_TRUE(link->WaitUntil(
      [&] { return link->StderrBytes().find(expected) != std::string::npos; }, 20000ms))
      << link->StderrBytes();
  EXPECT_EQ(link->StderrBytes().find("Unknown error"), std::string::npos) << link->StderrBytes();
  link->Signal(SIGTERM);
  EXPECT_EQ(link->WaitForExit(), 0);
  ::close(listener);
}

// Another board's account that gives this board's client id (printed in
// the broker's log) takes the board's persistent session at a broker that
// does not tie client ids to accounts; at one configured as the README
// says, it gets a session of its own and the board's link stays on.
TEST(LinkSession, AnotherAccountCannotTakeABoardsSession) {
  for (const bool tied : {false, true}) {
    SCOPED_TRACE(tied ? "client ids tied to accounts" : "client ids free");
    const BrokerAccount intruder{"bet", LinkedBoard::Password("bet")};
    MqttBroker broker({.boards = {{"dragon", LinkedBoard::Password("dragon")}, intruder},
                       .tie_client_ids = tied});
    if (!broker.ready()) GTEST_SKIP() << broker.why();
    LinkedBoard dragon(broker, "dragon", "Dragon's Lair", 1);
    ASSERT_TRUE(dragon.StartLink()) << dragon.LinkLog() << broker.log();
    const std::string taken = "Client " + dragon.client_id() + " already connected";
    // The broker takes a session over as it reads the CONNECT, before its
    // answer: once the intruder has its SUBACK, the broker has decided.
    MqttSubscriber sub(broker, intruder, "quorbar/boards/+/lines",
                       {"-c", "-i", "barlink/quorbar/dragon"});
    ASSERT_TRUE(sub.subscribed()) << sub.output() << broker.log();
    if (tied) {
      EXPECT_EQ(broker.log().find(taken), std::string::npos) << broker.log();
      EXPECT_EQ(dragon.LinkLog().find("lost the broker"), std::string::npos)
          << dragon.LinkLog() << broker.log();
    } else {
      EXPECT_NE(broker.log().find(taken), std::string::npos) << broker.log();
      EXPECT_TRUE(dragon.WaitForLinkLog("lost the broker")) << dragon.LinkLog();
    }
    sub.process().Signal(SIGTERM);
    sub.process().WaitForExit();
  }
}

}  // namespace
}  // namespace e2e
