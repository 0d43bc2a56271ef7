// A caller who floods his node's link without reading what comes back,
// through the BBS front: his node reads at a bounded rate, the connection's
// flow control holds him back, and the nodes spend little on him; a pasted
// line still arrives whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "e2e/harness/harness.h"
#include "e2e/socket_caller.h"

namespace e2e {
namespace {

// The front's children: the nodes it started.
std::vector<int> NodesOf(int front) {
  std::ifstream in("/proc/" + std::to_string(front) + "/task/" + std::to_string(front) +
                   "/children");
  std::vector<int> nodes;
  for (int pid; in >> pid;) nodes.push_back(pid);
  return nodes;
}

TEST(BarFloodTest, AFloodingCallerCostsLittleAndAPastedLineArrivesWhole) {
  TempDir lord;
  ASSERT_TRUE(Lordsim({"init", lord.path(), "--nodes", "2"}));
  Front front(lord.path(), QUORBAR_BINARY);
  RawCaller ann(front.port()), bob(front.port());
  ASSERT_TRUE(ann.Enter("Ann")) << ann.got();
  ASSERT_TRUE(bob.Enter("Bob")) << bob.got();

  // A line of 200 characters pasted at once reaches Bob whole.
  std::string pasted;
  for (int i = 0; i < 200; ++i) pasted += static_cast<char>('a' + i % 26);
  const std::size_t from = bob.got().size();
  ann.Type(pasted + "\r");
  EXPECT_TRUE(bob.WaitFor("] \x1b[37m" + pasted + "\r\n", from)) << bob.got().substr(from);

  // Then Ann sends as fast as her link takes it, for 3 s, and reads nothing.
  const std::vector<int> nodes = NodesOf(front.process().pid());
  ASSERT_EQ(nodes.size(), 2u);
  double before = 0;
  for (int pid : nodes) before += CpuSeconds(pid);
  ::fcntl(ann.fd(), F_SETFL, ::fcntl(ann.fd(), F_GETFL) | O_NONBLOCK);
  const std::string burst(65536, 'x');
  long long sent = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 3000ms) {
    const ssize_t n = ::send(ann.fd(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += n;
    } else {
      ::usleep(1000);
    }
  }
  double used = 0;
  for (int pid : nodes) used += CpuSeconds(pid);
  used -= before;
  // A node that read the flood at full speed used all of the 3 s.
  // What the connection's buffers hold and a few KiB a second are taken.
  std::printf("flood: %lld bytes accepted in 3 s, the nodes used %.3f s of CPU\n", sent, used);
  EXPECT_LT(used, 0.5) << "CPU seconds of both nodes in 3 s of flood; " << sent << " bytes sent";
}

}  // namespace
}  // namespace e2e
