// bar_nodes_bench strangers [NODES]: a user outside the group floods the
// bells; the nodes' CPU and latency (default 2; needs root).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bar_nodes/benchmarks.h"
#include "bar_nodes/nodes_support.h"
#include "e2e/harness/stranger.h"

using namespace std::chrono_literals;

namespace bar_nodes {

// A local user outside the board's group floods every bell he can find
// (their sockets are listed in /proc/net/unix) while the nodes idle, then
// while node 1 posts: the nodes' CPU and the lines' latency meanwhile.
void Strangers(const std::vector<int>& counts) {
  const int nodes = counts.front();
  if (const std::string why = e2e::Stranger::Unavailable(); !why.empty()) {
    std::printf("strangers: not measured: %s\n", why.c_str());
    return;
  }
  const double flood_seconds = bench::FullOrQuick(12.0, 3.0);
  const int flood_posts = bench::FullOrQuick(20, 10);
  bench::Stage("strangers, " + Nodes(nodes) + ": starting them, a flood of " +
                   bench::Fixed(flood_seconds, 0) + " s, then " + std::to_string(flood_posts) +
                   " posts under a flood",
               StartSeconds(nodes) + flood_seconds + 1 + PostsSeconds(nodes, flood_posts));
  bench::LordDirectory lord(nodes);
  ::chmod(lord.data_path().c_str(), 02770);  // the group's alone, as the README says
  Bar bar(lord, nodes, [](int) { return std::string(); });
  std::vector<double> before;
  for (e2e::Process* p : bar.all()) before.push_back(bench::CpuSeconds(p->pid()));
  e2e::Stranger::Report report;
  {
    e2e::Stranger flood(lord.data_path(), {}, flood_seconds);
    bar.Settle(static_cast<int>(flood_seconds * 1000));
    report = flood.Wait();
  }
  double most = 0;
  for (std::size_t i = 0; i < bar.all().size(); ++i) {
    most = std::max(most, bench::CpuSeconds(bar.all()[i]->pid()) - before[i]);
  }
  Posts posts;
  {
    e2e::Stranger flood(lord.data_path(), {}, 60);
    posts = PostFromFirst(bar, Observed(nodes), flood_posts, 10s);
  }
  bench::Table table;
  table.title = "Strangers: a user outside the group floods the bells (" + std::to_string(nodes) +
                " nodes, " + bench::Fixed(flood_seconds, 0) + " s)";
  table.heads = {"figure", "measured", "target"};
  table.rows.push_back({"bells found by the stranger", std::to_string(report.targets), ""});
  table.rows.push_back({"datagrams accepted / refused",
                        std::to_string(report.sent) + " / " + std::to_string(report.refused),
                        "0 accepted"});
  table.rows.push_back({"CPU of the busiest node, % of one core",
                        bench::Fixed(100.0 * most / flood_seconds, 3), "< 1"});
  table.rows.push_back({"node 2's latency under the flood, median ms",
                        bench::Fixed(bench::Percentile(posts.latency[0], 0.5), 2), ""});
  table.Print();
}

}  // namespace bar_nodes
