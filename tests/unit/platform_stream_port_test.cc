// The descriptor link: which descriptors it takes, bytes both ways over a
// socket pair and loopback TCP, the carrier as the connection (end of file,
// a reset in the middle of output), a client that stops reading, and
// standard input and output on a pty.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/descriptor_posix.h"
#include "platform/links/descriptor_kind.h"
#include "platform/links/stream_port.h"
#include "platform/links/tcp_connect.h"
#include "platform/waiting/idle_wait.h"
#include "support/temp_dir.h"
#include "tests/unit/serial_pty_pair.h"

namespace {

using platform::StreamPort;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

std::size_t Send(StreamPort& port, const std::string& s) {
  return port.Write(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::string ReceiveFrom(StreamPort& port, std::size_t want) {
  std::string got;
  WaitFor([&] {
    std::uint8_t buf[256];
    std::size_t n = port.Read(buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), n);
    return got.size() >= want;
  });
  return got;
}

// Reads what the peer descriptor has, up to want bytes within the bound.
std::string PeerRead(int fd, std::size_t want, int bound_ms = 5000) {
  std::string got;
  auto end = Clock::now() + std::chrono::milliseconds(bound_ms);
  while (got.size() < want && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

struct SocketPair {
  SocketPair(int type = SOCK_STREAM) { ok = socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fd) == 0; }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void ClosePeer() {
    close(fd[1]);
    fd[1] = -1;
  }
  bool ok = false;
  int fd[2] = {-1, -1};
};

// A loopback listener on a port the kernel chose.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  int Accept() const { return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
  int fd = -1;
  int port = 0;
};

TEST(DescriptorKindTest, OnlyAnOpenStreamSocketIsTaken) {
  SocketPair stream, datagram(SOCK_DGRAM);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  test_support::TempDir dir;
  int file = open((dir.path() + "/f").c_str(), O_RDWR | O_CREAT, 0644);
  int directory = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  int null = open("/dev/null", O_RDWR);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Listener listener;
  int closed = dup(null);
  close(closed);

  struct Case {
    int fd;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {stream.fd[0], "a stream socket"},
      {datagram.fd[0], "a datagram socket"},
      {listener.fd, "a listening socket"},
      {pipe_fds[0], "a pipe"},
      {file, "a regular file"},
      {directory, "a directory"},
      {null, "a character device"},
      {slave, "a terminal"},
      {closed, "not open"},
      {-1, "not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(platform::DescribeDescriptor(platform::FdHandle(c.fd)), c.kind);
    std::string check = platform::CheckStreamSocket(platform::FdHandle(c.fd));
    if (c.kind == "a stream socket") {
      EXPECT_EQ(check, "");
    } else {
      EXPECT_EQ(check, "descriptor " + std::to_string(c.fd) + " is " + c.kind);
      StreamPort port;
      EXPECT_EQ(port.OpenSocket(platform::FdHandle(c.fd)), check);
      EXPECT_FALSE(port.IsOpen());
    }
  }
  for (int fd : {pipe_fds[0], pipe_fds[1], file, directory, null, master, slave}) close(fd);
}

TEST(StreamPortTest, BytesBothWaysAndAByteEndsAnIdleWait) {
  SocketPair pair;
  ASSERT_TRUE(pair.ok);
  StreamPort port;
  ASSERT_EQ(port.OpenSocket(platform::FdHandle(pair.fd[0])), "");
  EXPECT_TRUE(port.Carrier());
  EXPECT_EQ(Send(port, std::string("hi\xff\r\n", 5)), 5u);
  EXPECT_EQ(PeerRead(pair.fd[1], 5), std::string("hi\xff\r\n", 5));

  // A caller's byte ends a long idle wait at once.
  std::thread([fd = pair.fd[1]] {
    usleep(50000);
    (void)!write(fd, "k", 1);
  }).detach();
  auto start = Clock::now();
  platform::IdleWait(3000);
  EXPECT_LT(MsSince(start), 1500);
  EXPECT_EQ(ReceiveFrom(port, 1), "k");
  EXPECT_TRUE(port.Carrier());
  pair.fd[0] = -1;  // the port closes it
}

TEST(StreamPortTest, EndOfFileIsLostCarrierAndStopsWaking) {
  SocketPair pair;
  ASSERT_TRUE(pair.ok);
  StreamPort port;
  ASSERT_EQ(port.OpenSocket(platform::FdHandle(pair.fd[0])), "");
  pair.fd[0] = -1;
  (void)!write(pair.fd[1], "bye", 3);
  pair.ClosePeer();
  EXPECT_TRUE(WaitFor([&] { return !port.Carrier(); }));
  std::uint8_t buf[8];
  EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
  EXPECT_EQ(Send(port, "x"), 0u);
  // The hung-up descriptor no longer ends idle waits at once.
  auto start = Clock::now();
  platform::IdleWait(100);
  EXPECT_GE(MsSince(start), 80);
}

// The peer resets the connection (SO_LINGER 0) while the door is sending a
// long screen: the carrier is lost, no write blocks, and no signal ends the
// program.
TEST(StreamPortTest, ResetInTheMiddleOfOutput) {
  Listener listener;
  StreamPort port;
  ASSERT_EQ(port.Connect("127.0.0.1:" + std::to_string(listener.port)), "");
  int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  const std::string screen(4000, 'x');
  EXPECT_EQ(Send(port, screen), screen.size());
  EXPECT_EQ(PeerRead(peer, 100), std::string(100, 'x'));
  linger hard{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(peer);
  auto start = Clock::now();
  bool lost = WaitFor([&] {
    Send(port, screen);
    return !port.Carrier();
  });
  EXPECT_TRUE(lost);
  EXPECT_LT(MsSince(start), 2000);
  EXPECT_FALSE(port.GaveUp());
  EXPECT_EQ(port.OutputQueued(), 0u);
}

// A client that stops reading: the output stays bounded, no call blocks,
// and once nothing has left for the stall time the output is dropped and
// the carrier counts as lost. A slow client that keeps reading is kept.
TEST(StreamPortTest, ClientThatStopsReadingIsGivenUp) {
  constexpr int kStallMs = 300;
  SocketPair pair;
  ASSERT_TRUE(pair.ok);
  StreamPort port(4096, kStallMs);
  ASSERT_EQ(port.OpenSocket(platform::FdHandle(pair.fd[0])), "");
  pair.fd[0] = -1;
  const std::string chunk(1000, 'y');
  auto start = Clock::now();
  long slowest = 0;
  std::size_t queued_max = 0;
  while (port.Carrier() && MsSince(start) < 5000) {
    auto call = Clock::now();
    Send(port, chunk);
    slowest = std::max(slowest, MsSince(call));
    queued_max = std::max(queued_max, port.OutputQueued());
    platform::IdleWait(1);
  }
  EXPECT_FALSE(port.Carrier());
  EXPECT_TRUE(port.GaveUp());
  EXPECT_LE(queued_max, 4096u);
  EXPECT_EQ(port.OutputQueued(), 0u);
  // No call blocks: one that did would wait for a reader that never reads.
  EXPECT_LT(slowest, 1000);
  EXPECT_GE(MsSince(start), kStallMs);
  EXPECT_LT(MsSince(start), 3000);
}

TEST(StreamPortTest, SlowReaderIsKeptAndFlushWaitsForIt) {
  // The stall time lies far above any pause between the reader's reads, so
  // that a busy machine that wakes the reader late does not look like a
  // client that stopped reading.
  constexpr int kStallMs = 1000;
  SocketPair pair;
  ASSERT_TRUE(pair.ok);
  int small = 4096;
  setsockopt(pair.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  StreamPort port(4096, kStallMs);
  ASSERT_EQ(port.OpenSocket(platform::FdHandle(pair.fd[0])), "");
  pair.fd[0] = -1;
  // The client reads 512 bytes every 10 ms, slower than the door writes:
  // the output keeps waiting for it, past the stall time, and is kept.
  std::atomic<bool> reading{true};
  std::thread reader([fd = pair.fd[1], &reading] {
    while (reading) {
      usleep(10000);
      char buf[512];
      (void)!recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    }
  });
  const std::string chunk(1000, 'z');
  auto start = Clock::now();
  while (MsSince(start) < 2 * kStallMs + 200) {
    // As much as the port takes: its output is full, never given up.
    for (int i = 0; i < 100 && Send(port, chunk) > 0; ++i) {
    }
    EXPECT_GT(port.OutputQueued(), 0u);
    EXPECT_TRUE(port.Carrier());
    platform::IdleWait(20);
  }
  reading = false;
  reader.join();
  EXPECT_TRUE(port.Carrier());
  EXPECT_FALSE(port.GaveUp());
  // Flush returns when all is sent, with the client reading it all.
  std::thread drain([fd = pair.fd[1]] {
    std::string got;
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (got.find("end") == std::string::npos && Clock::now() < give_up)
      got += PeerRead(fd, 4096, 50);
  });
  while (Send(port, "end") == 0) platform::IdleWait(1);
  port.Flush();
  EXPECT_EQ(port.OutputQueued(), 0u);
  EXPECT_TRUE(port.Carrier());
  drain.join();
}

TEST(StreamPortTest, FlushGivesUpOnAClientThatDoesNotRead) {
  SocketPair pair;
  ASSERT_TRUE(pair.ok);
  StreamPort port(4096, 200);
  ASSERT_EQ(port.OpenSocket(platform::FdHandle(pair.fd[0])), "");
  pair.fd[0] = -1;
  const std::string chunk(1000, 'w');
  for (int i = 0; i < 2000 && port.OutputQueued() == 0; ++i) Send(port, chunk);
  ASSERT_GT(port.OutputQueued(), 0u);
  auto start = Clock::now();
  port.Flush();
  EXPECT_GE(MsSince(start), 150);
  EXPECT_LT(MsSince(start), 2000);
  EXPECT_FALSE(port.Carrier());
}

TEST(TcpConnectTest, HostAndPortForms) {
  struct Case {
    const char* text;
    const char* host;
    const char* port;
    bool ok;
  };
  constexpr Case kCases[] = {
      {"2323", "127.0.0.1", "2323", true},
      {":2323", "127.0.0.1", "2323", true},
      {"bbs.example:23", "bbs.example", "23", true},
      {"[::1]:4000", "::1", "4000", true},
      {"10.0.0.1:0", "", "", false},
      {"host:65536", "", "", false},
      {"host:", "", "", false},
      {"host:23x", "", "", false},
      {"::1:23", "", "", false},
      {"[::1]23", "", "", false},
      {"", "", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    platform::HostPort hp = platform::ParseHostPort(c.text, error);
    EXPECT_EQ(error.empty(), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(hp.host, c.host);
      EXPECT_EQ(hp.port, c.port);
    }
  }
}

TEST(TcpConnectTest, ConnectsByNameAndNumberAndSaysWhyNot) {
  Listener listener;
  for (std::string target :
       {std::to_string(listener.port), "localhost:" + std::to_string(listener.port),
        "127.0.0.1:" + std::to_string(listener.port)}) {
    SCOPED_TRACE(target);
    StreamPort port;
    ASSERT_EQ(port.Connect(target), "");
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    (void)!write(peer, "ok", 2);
    EXPECT_EQ(ReceiveFrom(port, 2), "ok");
    close(peer);
  }
  int free_port = 0;
  {
    Listener gone;
    free_port = gone.port;
  }
  StreamPort port;
  std::string error = port.Connect(std::to_string(free_port));
  EXPECT_EQ(error,
            "cannot connect to 127.0.0.1:" + std::to_string(free_port) + ": Connection refused");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_NE(port.Connect("127.0.0.1:99999").find("no port"), std::string::npos);
}

// Standard input and output on a pty, as a BBS that runs its doors on a pty
// leaves them: raw while the link is open, as before once it is closed, and
// the pty's other side closing is a lost carrier. Results are kept until
// descriptors 0 and 1 are back, since the test's own output goes there.
TEST(StreamPortTest, StandardStreamsOnAPty) {
  SkipAfterHangupSignal();
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  tcgetattr(slave, &before);
  std::fflush(stdout);
  const int saved_in = dup(0), saved_out = dup(1);
  dup2(slave, 0);
  dup2(slave, 1);

  std::string open_error, typed, shown;
  bool raw = false, carrier = false, restored = false, blocking_again = false, lost = false;
  {
    StreamPort port;
    open_error = port.OpenStandardStreams();
    termios during{};
    tcgetattr(0, &during);
    raw = (during.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (during.c_oflag & OPOST) == 0;
    carrier = port.Carrier();
    Send(port, "a\nb");
    shown = PeerRead(master, 3, 2000);
    (void)!write(master, "x", 1);  // no Enter: a raw line hands each key on
    typed = ReceiveFrom(port, 1);
    port.Close();
    termios after{};
    tcgetattr(0, &after);
    restored = after.c_lflag == before.c_lflag && after.c_oflag == before.c_oflag;
    blocking_again = (fcntl(0, F_GETFL) & O_NONBLOCK) == 0;

    ASSERT_EQ(port.OpenStandardStreams(), open_error);
    close(master);
    lost = WaitFor([&] { return !port.Carrier(); }, 2000);
  }
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  close(slave);

  EXPECT_EQ(open_error, "");
  EXPECT_TRUE(raw);
  EXPECT_TRUE(carrier);
  EXPECT_EQ(shown, "a\nb");  // no LF to CR LF: the door sends its own CR LF
  EXPECT_EQ(typed, "x");
  EXPECT_TRUE(restored);
  EXPECT_TRUE(blocking_again);
  EXPECT_TRUE(lost);
}

TEST(StreamPortTest, StandardInputThatIsAFileIsRefused) {
  test_support::TempDir dir;
  int file = open((dir.path() + "/in").c_str(), O_RDWR | O_CREAT, 0644);
  const int saved_in = dup(0);
  dup2(file, 0);
  StreamPort port;
  std::string error = port.OpenStandardStreams();
  dup2(saved_in, 0);
  close(saved_in);
  close(file);
  EXPECT_EQ(error, "standard input is a regular file, not a caller's line");
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
