// The link between boards, measured from outside: LORD directories with real
// QUORBAR nodes, each linked board with its real barlink, and a real
// mosquitto on loopback (persistence on, saved as a sysop's broker saves it,
// each client id tied to its account as the README has it).
//
//   bar_link_bench pair [SAMPLES]     two boards: a line from node 1 of one to
//                                     node 1 of the other against the floor
//                                     of the same run (node 1 to node 2 of an
//                                     unlinked board), a burst of 1,000 lines
//                                     between boards of 16 nodes, an idle
//                                     link's CPU and memory (default 100)
//   bar_link_bench network [SAMPLES]  8 boards of 4 nodes on one broker with
//                                     the shipped settings: a line from one
//                                     board to every node of the 7 others,
//                                     against the same floor (default 100)
//   bar_link_bench drain [SECONDS]    the broker away for SECONDS while a
//                                     board posts at the network's default
//                                     rate, then the backlog's drain to the
//                                     other board: lost, doubled, and its
//                                     time against backlog / rate (default 60)
//
// With BENCH_QUICK=1 every mode takes fewer samples, smaller boards or a
// shorter outage. One benchmark per file in bar_link/, one row each in the
// table below; what they share is bar_link/link_support.h.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bar_link/benchmarks.h"
#include "bench_support.h"

namespace {

struct Benchmark {
  std::string_view name;
  std::string_view number;  // what the one argument counts
  int full, quick;          // its default in the full form and the quick one
  void (*run)(int number);
};

const Benchmark kBenchmarks[] = {
    {"pair", "SAMPLES", 100, 30, bar_link::Pair},
    {"network", "SAMPLES", 100, 30, bar_link::Network},
    {"drain", "SECONDS", 60, 20, bar_link::Drain},
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  for (const Benchmark& benchmark : kBenchmarks) {
    if (benchmark.name != mode) continue;
    const int number =
        argc > 2 ? std::atoi(argv[2]) : bench::FullOrQuick(benchmark.full, benchmark.quick);
    if (number <= 0) {
      std::fprintf(stderr, "bar_link_bench %s: %s must be a positive number\n", argv[1],
                   std::string(benchmark.number).c_str());
      return 2;
    }
    benchmark.run(number);
    return 0;
  }
  std::string usage;
  for (const Benchmark& benchmark : kBenchmarks) {
    usage += std::string(usage.empty() ? "usage: " : "       ") + "bar_link_bench " +
             std::string(benchmark.name) + " [" + std::string(benchmark.number) + "]\n";
  }
  std::fputs(usage.c_str(), stderr);
  return 2;
}
