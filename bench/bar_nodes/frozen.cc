// bar_nodes_bench frozen [NODES]: node 2's lock kept by a live holder, the
// others' latency meanwhile (default 16).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bar_nodes/benchmarks.h"
#include "bar_nodes/nodes_support.h"

using namespace std::chrono_literals;

namespace bar_nodes {

// One recipient frozen: node 2's lock kept by a live holder (as a node
// stopped while it appends to node 2's file keeps it) while node 1 posts.
// The latency at the other nodes with and without it, and how soon node 2
// has every line once the lock is free.
void Frozen(const std::vector<int>& counts) {
  const int nodes = counts.front();
  const int samples = bench::FullOrQuick(50, 15);
  // A post that meets the frozen lock gives up on it after its patience.
  constexpr double kFrozenPostSeconds = 0.3;
  bench::Stage("frozen, " + Nodes(nodes) + ": starting them, " + std::to_string(samples) +
                   " posts free, " + std::to_string(samples) + " with node 2's lock held",
               StartSeconds(nodes) + PostsSeconds(nodes, samples) + samples * kFrozenPostSeconds);
  Bar bar(nodes);
  std::vector<int> observed{3};
  if (nodes > 4) observed.push_back((nodes + 1) / 2);
  if (nodes > 3) observed.push_back(nodes);
  const Posts free = PostFromFirst(bar, observed, samples, 10s);
  const std::string lock = bar.data_path() + "/NACT2.DAX";
  const int held = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0666);
  if (held < 0 || ::flock(held, LOCK_SH) != 0) {
    std::fprintf(stderr, "cannot hold %s\n", lock.c_str());
    std::exit(1);
  }
  const std::size_t from = bar.Node(2).CallerBytes().size();
  const Posts frozen = PostFromFirst(bar, observed, samples, 10s, 2, 2000);
  ::unlink(lock.c_str());
  ::close(held);
  const auto released = bench::Clock::now();
  const std::string last = "ping" + std::to_string(2000 + samples - 1) + "\r\n";
  const bool all = bar.WaitFor(2, last, 10s, from);
  const double catch_up = bench::MillisSince(released);
  bench::Table table;
  table.title = "Frozen recipient: node 1 posts while node 2's lock is kept by a live holder (" +
                std::to_string(nodes) + " nodes); Enter to the whole line at a node's caller";
  table.heads = {"node",
                 "median ms, free",
                 "p99 ms, free",
                 "median ms, node 2 frozen",
                 "p99 ms, node 2 frozen",
                 "frozen/free median"};
  for (std::size_t k = 0; k < observed.size(); ++k) {
    const double m_free = bench::Percentile(free.latency[k], 0.5);
    const double m_frozen = bench::Percentile(frozen.latency[k], 0.5);
    table.rows.push_back({std::to_string(observed[k]), bench::Fixed(m_free, 2),
                          bench::Fixed(bench::Percentile(free.latency[k], 0.99), 2),
                          bench::Fixed(m_frozen, 2),
                          bench::Fixed(bench::Percentile(frozen.latency[k], 0.99), 2),
                          bench::Fixed(m_frozen / m_free, 2)});
  }
  table.Print();
  std::printf("node 2 after the release: %s %d held lines in %.0f ms; lost at the others: %ld\n",
              all ? "all" : "NOT all", samples, catch_up, free.lost + frozen.lost);
}

}  // namespace bar_nodes
