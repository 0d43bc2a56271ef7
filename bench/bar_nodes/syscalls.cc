// bar_nodes_bench syscalls: the system calls of one delivery, counted with
// strace at the poster and at a receiver.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bar_nodes/benchmarks.h"
#include "bar_nodes/nodes_support.h"

using namespace std::chrono_literals;

namespace bar_nodes {
namespace {

// Counts in the full form and in the quick one.
const int kSyscallPosts = bench::FullOrQuick(20, 5);
const int kSyscallNodes = bench::FullOrQuick(16, 4);  // the larger bar of the two

// System calls a delivery makes, counted with strace on the poster: the
// difference between a post to 16 nodes and a post to 2, per extra node.
std::map<std::string, long> CountSyscalls(Bar& bar, int posts, int traced = 1) {
  const std::string out = bar.path() + "/strace.out";
  e2e::RunOptions options;
  options.argv = {
      "/usr/bin/strace", "-c", "-qq", "-o", out, "-p", std::to_string(bar.Node(traced).pid())};
  options.console_on_pty = false;
  std::map<std::string, long> calls;
  {
    e2e::Process strace(options);
    bar.Settle(500);  // attached
    for (int i = 0; i < posts; ++i) {
      const std::string text = "count" + std::to_string(1000 + i);
      if (!TypeText(bar, 1, text)) std::exit(1);
      const std::size_t own_from = bar.Node(1).CallerBytes().size();
      bar.Node(1).TypeRemote("\r");
      for (int n = 1; n <= bar.size(); ++n)
        bar.WaitFor(n, text + "\r\n", 10s, n == 1 ? own_from : 0);
      bar.Settle(100);  // the traced node is slow to be back in its key wait
    }
    bar.Settle(100);
    strace.Signal(SIGINT);
    strace.WaitForExit();
  }
  std::istringstream lines(e2e::ReadFile(out));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // "% time seconds usecs/call calls [errors] syscall"
    if (w.size() < 5 || w[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    if (w.back() == "total") continue;
    calls[w.back()] += std::atol(w[3].c_str());
  }
  return calls;
}

}  // namespace

void Syscalls(const std::vector<int>&) {
  if (::access("/usr/bin/strace", X_OK) != 0) {
    std::printf("\nSystem calls per delivery: skipped, strace is not installed\n");
    return;
  }
  const int posts = kSyscallPosts;
  // Each traced post waits for the slow traced node.
  const double traced_seconds = 1 + posts * 0.3;
  std::map<std::string, long> small, large, received;
  {
    bench::Stage("syscalls, 2 nodes: " + std::to_string(posts) +
                     " posts traced at the poster, then at a receiver",
                 StartSeconds(2) + 2 * traced_seconds);
    Bar bar(2);
    small = CountSyscalls(bar, posts);
    received = CountSyscalls(bar, posts, 2);
  }
  {
    bench::Stage("syscalls, " + Nodes(kSyscallNodes) + ": " + std::to_string(posts) +
                     " posts traced at the poster",
                 StartSeconds(kSyscallNodes) + traced_seconds);
    Bar bar(kSyscallNodes);
    large = CountSyscalls(bar, posts);
  }
  bench::Table table;
  table.title = "System calls of one delivery (the poster's, a post to " +
                std::to_string(kSyscallNodes) + " nodes less one to 2, per extra node)";
  table.heads = {"system call", "per delivery"};
  double total = 0;
  for (const auto& [name, count] : large) {
    const double per = static_cast<double>(count - small[name]) / (posts * (kSyscallNodes - 2.0));
    if (per < 0.05) continue;
    total += per;
    table.rows.push_back({name, bench::Fixed(per, 2)});
  }
  table.rows.push_back({"all", bench::Fixed(total, 2)});
  table.Print();
  bench::Table receiver;
  receiver.title = "System calls of a receiving node per line received (2 nodes)";
  receiver.heads = {"system call", "per line"};
  total = 0;
  for (const auto& [name, count] : received) {
    const double per = static_cast<double>(count) / posts;
    if (per < 0.05) continue;
    total += per;
    receiver.rows.push_back({name, bench::Fixed(per, 2)});
  }
  receiver.rows.push_back({"all", bench::Fixed(total, 2)});
  receiver.Print();
}

}  // namespace bar_nodes
