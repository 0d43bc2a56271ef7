// bar_nodes_bench idle [NODES...]: the CPU of idle nodes over 10 s (default
// 1 16 149), against as many minimal programs that keep a clock on a pty.
#include <string>
#include <vector>

#include "bar_nodes/benchmarks.h"
#include "bar_nodes/nodes_support.h"
#include "idle_floor.h"

namespace bar_nodes {

void Idle(const std::vector<int>& counts) {
  bench::Table table;
  table.title = "Idle cost: nodes in the bar, nobody typing, for " + bench::Fixed(kIdleSeconds, 0) +
                " s, against the floor (as many "
                "minimal programs that wake once a second and write a clock to a pty)";
  table.heads = {"nodes",       "CPU per node %", "CPU all nodes %",
                 "floor all %", "nodes/floor",    "target all"};
  for (int nodes : counts) {
    double total = 0;
    // The expected length counts the idle time twice because the floor programs run as long as the
    // nodes do: one node in the full form gives 1.5 + 1.5 + 20 = 23 s.
    bench::Stage("idle, " + Nodes(nodes) + ": starting them, idle for " +
                     bench::Fixed(kIdleSeconds, 0) + " s, then as many floor programs for as long",
                 StartSeconds(nodes) + 2 * kIdleSeconds);
    {
      // The block destroys the bar before the floor is measured, so the two sets of processes are
      // not held at the same time.
      Bar bar(nodes);
      total = IdleCpuPercent(bar, kIdleSeconds);
    }
    const double floor = bench::MeasureIdleFloor(nodes, kIdleSeconds);
    // Only 32 and 149 nodes have a target; other counts leave the cell empty.
    const char* target = nodes == 32 ? "<= 0.5" : nodes == 149 ? "<= 2" : "";
    // The total is a sum over the nodes, so 1.49 at 149 nodes is 0.0100 per node.
    table.rows.push_back({std::to_string(nodes), bench::Fixed(total / nodes, 4),
                          bench::Fixed(total, 3), bench::Fixed(floor, 3),
                          bench::Fixed(total / floor, 2), target});
  }
  table.Print();
}

}  // namespace bar_nodes
