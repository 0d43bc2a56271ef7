// The descriptor links behind the link operations: a socket handed over
// (telnet on), a connection to a listening port (raw), a descriptor that is
// no socket, the carrier as the connection, and collected output pushed in
// one block.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "door/session/door_session.h"
#include "door/terminal/door_output.h"
#include "door/terminal/link.h"
#include "platform/waiting/idle_wait.h"
#include "tests/unit/link_receive.h"
#include "tests/unit/serial_pty_pair.h"

namespace {

using qb::DescriptorLink;
using qb::door;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
constexpr int kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr int kBinary = 0, kEcho = 1, kSga = 3, kNaws = 31, kTerminalType = 24, kSb = 250,
              kSe = 240;

// What the peer has received within bound_ms, until want bytes came.
std::string PeerRead(int fd, std::size_t want, int bound_ms = 3000) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void PeerSend(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

class StreamLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qb::InitSerialLayer();
    door = qb::DoorSession{};
  }
  void TearDown() override {
    qb::CloseSessionLink();
    if (peer >= 0) close(peer);
  }
  // The door's end of a socket pair as the handed-over connection.
  void OpenHandedOver(bool telnet) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    peer = pair[1];
    qb::SelectDescriptorLink({DescriptorLink::Source::kInherited, pair[0], "", telnet});
    qb::OpenSessionLink();
    ASSERT_TRUE(qb::LinkOpenSucceeded()) << qb::LinkFailureText();
  }
  int peer = -1;
};

TEST_F(StreamLinkTest, TelnetOnAHandedOverSocket) {
  OpenHandedOver(true);
  EXPECT_EQ(qb::CurrentLinkDriver(), qb::LinkDriver::kSocket);
  EXPECT_EQ(PeerRead(peer, 9), B({kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kDo, kNaws}));
  EXPECT_TRUE(qb::LinkCarrier());

  // 255 is doubled on the way out.
  qb::LinkWrite(
      "a\xFF"
      "b");
  qb::LinkPush();
  EXPECT_EQ(PeerRead(peer, 4), B({'a', kIac, kIac, 'b'}));

  // The client agrees to what was offered (nothing to answer), asks for
  // BINARY (agreed once), a refused option and a window-size report; only
  // the data bytes reach the door, IAC IAC as 255, CR NUL as one CR.
  PeerSend(peer,
           B({kIac,  kDo,  kEcho, kIac,    kDo,  kSga, kIac,    kWill, kNaws, kIac,          kSb,
              kNaws, 0,    100,   0,       40,   kIac, kSe,     'x',   kIac,  kIac,          '\r',
              0,     kIac, kDo,   kBinary, kIac, kDo,  kBinary, kIac,  kWill, kTerminalType, 'y'}));
  EXPECT_EQ(ReceiveAll(4), "x\xFF\ry");
  EXPECT_EQ(PeerRead(peer, 7, 300), B({kIac, kWill, kBinary, kIac, kDont, kTerminalType}));

  // A sequence split across reads.
  PeerSend(peer, B({'1', kIac}));
  EXPECT_EQ(ReceiveAll(1), "1");
  PeerSend(peer, B({kWont}));
  PeerSend(peer, B({kBinary, '2'}));
  EXPECT_EQ(ReceiveAll(1), "2");
  EXPECT_EQ(PeerRead(peer, 1, 200), "");  // WONT of an option the client never had
}

TEST_F(StreamLinkTest, ConnectBackIsRawAndClosingItIsALostCarrier) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));

  qb::SelectDescriptorLink({DescriptorLink::Source::kConnect, -1, ":" + port, false});
  qb::OpenSessionLink();
  ASSERT_TRUE(qb::LinkOpenSucceeded()) << qb::LinkFailureText();
  peer = accept(listener, nullptr, nullptr);
  close(listener);
  ASSERT_GE(peer, 0);

  qb::LinkWrite("hi\xFF\r\n");
  qb::LinkPush();
  EXPECT_EQ(PeerRead(peer, 5), "hi\xFF\r\n");
  PeerSend(peer, B({kIac, kDo, kEcho, 'z'}));
  EXPECT_EQ(ReceiveAll(4), B({kIac, kDo, kEcho, 'z'}));

  close(peer);
  peer = -1;
  EXPECT_TRUE(WaitFor([] { return !qb::LinkCarrier(); }));
  qb::LinkWrite("gone");
  qb::LinkPush();  // dropped, without waiting
  EXPECT_FALSE(qb::LinkCharReady());
}

TEST_F(StreamLinkTest, DescriptorsThatAreNoCallersConnectionDoNotOpen) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  qb::SelectDescriptorLink({DescriptorLink::Source::kInherited, pipe_fds[0], "", true});
  qb::OpenSessionLink();
  EXPECT_FALSE(qb::LinkOpenSucceeded());
  EXPECT_EQ(qb::LinkFailureText(), "descriptor " + std::to_string(pipe_fds[0]) + " is a pipe");
  EXPECT_FALSE(qb::LinkCarrier());
  close(pipe_fds[0]);
  close(pipe_fds[1]);

  qb::SelectDescriptorLink({DescriptorLink::Source::kConnect, -1, "127.0.0.1:1", false});
  qb::OpenSessionLink();
  EXPECT_FALSE(qb::LinkOpenSucceeded());
  EXPECT_EQ(qb::LinkFailureText(), "cannot connect to 127.0.0.1:1: Connection refused");
}

// Door output is collected and leaves at a line end or a wait.
TEST_F(StreamLinkTest, OutputLeavesAtLineEndsAndWaits) {
  OpenHandedOver(false);
  qb::RemoteSend("\x1b[1;1f");
  qb::RemoteSend("one");
  EXPECT_EQ(PeerRead(peer, 1, 100), "");
  qb::RemoteSend(" two\r\n");
  EXPECT_EQ(PeerRead(peer, 15), "\x1b[1;1fone two\r\n");
  for (char ch : std::string("typed")) qb::RemoteSend(std::string_view(&ch, 1));
  EXPECT_EQ(PeerRead(peer, 1, 100), "");
  platform::IdleWait(0);
  EXPECT_EQ(PeerRead(peer, 5), "typed");
}

// A UTF-8 caller: code page 437 out as UTF-8, UTF-8 in as code page 437,
// also when a character comes in two reads.
TEST_F(StreamLinkTest, Utf8CallerBothWays) {
  OpenHandedOver(false);
  qb::SetCallerUtf8(true);
  qb::LinkWrite("\xDA\xC4\xBF a\x82\r\n");
  qb::LinkPush();
  EXPECT_EQ(PeerRead(peer, 14), "\u250C\u2500\u2510 a\u00E9\r\n");
  PeerSend(peer, "\u00E9\u20AC!");  // the euro sign is not in code page 437
  EXPECT_EQ(ReceiveAll(3), "\x82?!");
  PeerSend(peer, "\xC3");
  EXPECT_FALSE(WaitFor([] { return qb::LinkCharReady(); }, 100));
  PeerSend(peer, "\xA9");
  EXPECT_EQ(ReceiveAll(1), "\x82");
  qb::SetCallerUtf8(false);
  PeerSend(peer, "\u00E9");
  EXPECT_EQ(ReceiveAll(2), "\xC3\xA9");
}

}  // namespace
