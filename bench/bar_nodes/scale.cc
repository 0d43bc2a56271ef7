// bar_nodes_bench scale [NODES...]: Enter on node 1's caller to the whole
// line at the first, middle and last node's caller, against the floor of the
// same run, with wake-ups per post, idle CPU and memory (default 2 16 64
// 149), on disk and on a RAM drive.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bar_nodes/benchmarks.h"
#include "bar_nodes/nodes_support.h"
#include "delivery_floor.h"

using namespace std::chrono_literals;

namespace bar_nodes {
namespace {

// Counts in the full form and in the quick one.
const int kLargeBarSamples = bench::FullOrQuick(50, 10);  // above 64 nodes
const int kFloorRounds = bench::FullOrQuick(200, 50);

constexpr double kFloorSecondsPerDelivery = 0.0005;

double FloorSeconds(int nodes, int rounds, double spacing_ms) {
  return 0.3 + rounds * std::max(spacing_ms / 1000, nodes * kFloorSecondsPerDelivery);
}

}  // namespace

// One table for bars of several sizes: delivery times at the first, middle
// and last node against the floor of the same run, wake-ups per post, idle
// CPU and memory.
void Scale(const std::vector<int>& counts) {
  bench::Table table;
  table.title =
      "Scale: node 1 posts; Enter to the whole line at a node's caller, against the floor "
      "(the same hops by a minimal program: Enter on a pty, the deliveries, one wake-up per "
      "receiver, the line out on its pty; its posts as far apart as the nodes')";
  table.heads = {"nodes",
                 "chat files",
                 "node",
                 "median ms",
                 "p99 ms",
                 "floor median",
                 "floor p99",
                 "median/floor",
                 "wake-ups/post",
                 "per receiver",
                 "floor per receiver",
                 "idle CPU % all",
                 "idle % per node",
                 "RSS KiB/node"};
  for (int nodes : counts) {
    for (bool ram_drive : {false, true}) {
      const std::string stage =
          "scale, " + Nodes(nodes) + (ram_drive ? " on a RAM drive" : " on disk");
      bench::Stage(stage + ": starting the nodes", StartSeconds(nodes));
      Bar bar(nodes, ram_drive);
      bench::Stage(stage + ": idle for " + bench::Fixed(kIdleSeconds, 0) + " s", kIdleSeconds);
      const double idle = IdleCpuPercent(bar, kIdleSeconds);
      const long rss = SumOfStatus(bar.all(), "VmRSS:") / nodes;
      const std::vector<int> observed = Observed(nodes);
      const int samples = nodes > 64 ? kLargeBarSamples : kLatencySamples;
      bench::Stage(stage + ": " + std::to_string(samples) + " posts from node 1",
                   PostsSeconds(nodes, samples));
      const Posts posts = PostFromFirst(bar, observed, samples, 10s);
      const std::string parent = ram_drive ? "/dev/shm" : bar.path() + "/..";
      bench::Stage(stage + ": the floor, " + std::to_string(kFloorRounds) + " posts",
                   FloorSeconds(nodes, kFloorRounds, posts.spacing_ms));
      const bench::DeliveryFloor measured =
          bench::MeasureDeliveryFloor(parent, nodes, observed, kFloorRounds, posts.spacing_ms);
      const std::vector<bench::FloorFigure>& floor = measured.figures;
      for (std::size_t k = 0; k < observed.size(); ++k) {
        const double median = bench::Percentile(posts.latency[k], 0.5);
        const bool first = k == 0;
        table.rows.push_back(
            {first ? std::to_string(nodes) : "", first ? (ram_drive ? "RAM drive" : "disk") : "",
             std::to_string(observed[k]), bench::Fixed(median, 2),
             bench::Fixed(bench::Percentile(posts.latency[k], 0.99), 2),
             bench::Fixed(floor[k].median_ms, 3), bench::Fixed(floor[k].p99_ms, 3),
             bench::Fixed(median / floor[k].median_ms, 1),
             first ? bench::Fixed(posts.wakeups_per_post, 1) : "",
             first ? bench::Fixed(posts.wakeups_per_post / (nodes - 1), 2) : "",
             first ? bench::Fixed(measured.wakeups_per_receiver, 2) : "",
             first ? bench::Fixed(idle, 3) : "", first ? bench::Fixed(idle / nodes, 4) : "",
             first ? std::to_string(rss) : ""});
      }
      if (posts.lost != 0) std::fprintf(stderr, "%d nodes: %ld lines lost\n", nodes, posts.lost);
    }
  }
  table.Print();
  std::printf(
      "targets: 16 nodes, last median <= 2 x the 2-node median + 0.5 ms; 64 nodes, last "
      "median <= 3 x floor;\n         wake-ups per receiver <= 2; idle CPU of 32 nodes <= 0.5 %%, "
      "of 149 nodes <= 2 %% in all\n");
}

}  // namespace bar_nodes
