// Nodes in the bar, measured from outside: real QUORBAR processes started by
// lordsim in one LORD directory, every caller on a pty of his own.
//
//   bar_nodes_bench scale [NODES...]    Enter on node 1's caller to the whole
//                                       line at the first, middle and last
//                                       node's caller, against the floor of
//                                       the same run, with wake-ups per post,
//                                       idle CPU and memory (default 2 16 64
//                                       149), on disk and on a RAM drive
//   bar_nodes_bench network [NODES]     the same for nodes each on a sshfs
//                                       mount of one directory (default 3)
//   bar_nodes_bench syscalls            system calls of one delivery (strace)
//   bar_nodes_bench idle [NODES...]     CPU of idle nodes over 10 s
//                                       (default 1 16 149)
//   bar_nodes_bench frozen [NODES]      node 2's lock kept by a live holder:
//                                       the others' latency (default 16)
//   bar_nodes_bench strangers [NODES]   a user outside the group floods the
//                                       bells: the nodes' CPU and latency
//                                       (default 2; needs root)
//   bar_nodes_bench burst [NODES]       every node posts 100 lines as fast as
//                                       its caller can type them (default 16)
//   bar_nodes_bench memory              peak resident size of one node over a
//                                       session of 10,000 lines received and
//                                       1,000 typed
//
// With BENCH_QUICK=1 every mode takes fewer samples (and waits 2 s for the
// idle figures instead of 10). Each stage is announced on standard error
// with its expected length. One benchmark per file in bar_nodes/, one row
// each in the table below; what they share is bar_nodes/nodes_support.h.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bar_nodes/benchmarks.h"

namespace {

// How many node counts a benchmark takes from its command line.
enum class Counts {
  kNone,  // the arguments after the mode are not read
  kOne,   // the first one; the rest are not read
  kAny,   // every one
};

struct Benchmark {
  std::string_view name;
  Counts counts;
  std::vector<int> fallback;  // the counts when none is given
  void (*run)(const std::vector<int>& counts);
};

const Benchmark kBenchmarks[] = {
    {"scale", Counts::kAny, {2, 16, 64, 149}, bar_nodes::Scale},
    {"network", Counts::kOne, {3}, bar_nodes::Network},
    {"syscalls", Counts::kNone, {}, bar_nodes::Syscalls},
    {"idle", Counts::kAny, {1, 16, 149}, bar_nodes::Idle},
    {"frozen", Counts::kOne, {16}, bar_nodes::Frozen},
    {"strangers", Counts::kOne, {2}, bar_nodes::Strangers},
    {"burst", Counts::kOne, {16}, bar_nodes::Burst},
    {"memory", Counts::kNone, {}, bar_nodes::Memory},
};

std::vector<int> CountsOf(const Benchmark& benchmark, int argc, char** argv) {
  if (benchmark.counts == Counts::kNone) return {};
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = benchmark.fallback;
  if (benchmark.counts == Counts::kOne) counts.resize(1);
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  for (const Benchmark& benchmark : kBenchmarks) {
    if (benchmark.name != mode) continue;
    benchmark.run(CountsOf(benchmark, argc, argv));
    return 0;
  }
  std::string names;
  for (const Benchmark& benchmark : kBenchmarks) {
    names += names.empty() ? "" : "|";
    names += benchmark.name;
  }
  std::fprintf(stderr, "usage: bar_nodes_bench %s [NODES...]\n", names.c_str());
  return 2;
}
