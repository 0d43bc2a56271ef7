// bar_nodes_bench syscalls: the system calls of one delivery, counted with
// strace at the poster and at a receiver (on disk and on a RAM drive). A
// receiver's count is also given net of what the same node makes idle over
// the same time (its status row's clock, its once-a-second look for lines
// of nodes that cannot ring), which is no cost of a line.
// BENCH_KEEP_TRACES=DIR keeps each traced node's calls in order there.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

using Counts = std::map<std::string, long>;

struct Traced {
  Counts calls;
  double seconds = 0;  // how long the trace ran
};

// The calls of the traced node while posts are made from node 1 (none: it
// is traced idle for idle_seconds).
Traced TraceNode(Bar& bar, int posts, int traced, double idle_seconds = 0) {
  const std::string out = bar.path() + "/strace.out";
  const char* keep = std::getenv("BENCH_KEEP_TRACES");
  e2e::RunOptions options;
  // -C: the calls as they are made as well, ahead of the summary.
  options.argv = {"/usr/bin/strace",
                  keep ? "-C" : "-c",
                  "-qq",
                  "-o",
                  out,
                  "-p",
                  std::to_string(bar.Node(traced).pid())};
  options.console_on_pty = false;
  Traced result;
  {
    e2e::Process strace(options);
    bar.Settle(500);  // attached
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < posts; ++i) {
      const std::string text = "count" + std::to_string(1000 + i);
      if (!TypeText(bar, 1, text)) std::exit(1);
      const std::size_t own_from = bar.Node(1).CallerBytes().size();
      bar.Node(1).TypeRemote("\r");
      for (int n = 1; n <= bar.size(); ++n)
        bar.WaitFor(n, text + "\r\n", 10s, n == 1 ? own_from : 0);
      bar.Settle(100);  // the traced node is slow to be back in its key wait
    }
    if (posts == 0) bar.Settle(static_cast<int>(idle_seconds * 1000));
    bar.Settle(100);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    strace.Signal(SIGINT);
    strace.WaitForExit();
  }
  if (keep) {
    static int kept = 0;
    const std::string to = std::string(keep) + "/trace" + std::to_string(++kept) + ".txt";
    std::filesystem::copy_file(out, to, std::filesystem::copy_options::overwrite_existing);
    std::fprintf(stderr, "calls of node %d kept in %s\n", traced, to.c_str());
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
    result.calls[w.back()] += std::atol(w[3].c_str());
  }
  return result;
}

// System calls a delivery makes, counted with strace on the poster: the
// difference between a post to 16 nodes and a post to 2, per extra node.
Counts CountSyscalls(Bar& bar, int posts, int traced = 1) {
  return TraceNode(bar, posts, traced).calls;
}

// A receiver's calls while lines come, and the same node's calls idle over
// as long a time, scaled to it.
struct Received {
  Counts busy;
  std::map<std::string, double> idle;
};

Received CountReceived(Bar& bar, int posts) {
  Received received;
  const Traced busy = TraceNode(bar, posts, 2);
  received.busy = busy.calls;
  const Traced idle = TraceNode(bar, 0, 2, busy.seconds);
  for (const auto& [name, count] : idle.calls) {
    received.idle[name] = static_cast<double>(count) * busy.seconds / idle.seconds;
  }
  return received;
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
  Counts small, large;
  Received received_disk, received_ram;
  {
    bench::Stage("syscalls, 2 nodes: " + std::to_string(posts) +
                     " posts traced at the poster, then at a receiver",
                 StartSeconds(2) + 3 * traced_seconds);
    Bar bar(2);
    small = CountSyscalls(bar, posts);
    received_disk = CountReceived(bar, posts);
  }
  {
    bench::Stage("syscalls, 2 nodes on a RAM drive: " + std::to_string(posts) +
                     " posts traced at a receiver",
                 StartSeconds(2) + 2 * traced_seconds);
    Bar bar(2, true);
    received_ram = CountReceived(bar, posts);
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
  // The receiver's calls: those of both runs, each per line received, and
  // the same net of the node's idle calls.
  std::map<std::string, long> names = received_disk.busy;
  for (const auto& [name, count] : received_ram.busy) names[name] += count;
  bench::Table receiver;
  receiver.title = "System calls of a receiving node per line received (2 nodes)";
  receiver.heads = {"system call", "disk", "RAM drive", "disk, net of idle", "RAM, net of idle"};
  double totals[4] = {0, 0, 0, 0};
  for (const auto& [name, count] : names) {
    const double disk = static_cast<double>(received_disk.busy[name]) / posts;
    const double ram = static_cast<double>(received_ram.busy[name]) / posts;
    const double disk_net = disk - received_disk.idle[name] / posts;
    const double ram_net = ram - received_ram.idle[name] / posts;
    if (disk < 0.05 && ram < 0.05) continue;
    const double row[4] = {disk, ram, disk_net, ram_net};
    std::vector<std::string> cells{name};
    for (int i = 0; i < 4; ++i) {
      totals[i] += row[i];
      cells.push_back(bench::Fixed(row[i], 2));
    }
    receiver.rows.push_back(cells);
  }
  std::vector<std::string> all{"all"};
  for (const double sum : totals) all.push_back(bench::Fixed(sum, 2));
  receiver.rows.push_back(all);
  receiver.Print();
  std::printf(
      "target: a receiving node makes 12 calls a line or fewer, on disk and on a RAM drive\n");
}

}  // namespace bar_nodes
