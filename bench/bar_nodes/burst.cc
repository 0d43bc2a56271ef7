// bar_nodes_bench burst [NODES]: every node posts 100 lines as fast as its
// caller can type them (default 16).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bar_nodes/benchmarks.h"
#include "bar_nodes/nodes_support.h"

using namespace std::chrono_literals;

namespace bar_nodes {
namespace {

const int kBurstLines = bench::FullOrQuick(100, 20);

}  // namespace

void Burst(const std::vector<int>& counts) {
  const int nodes = counts.front();
  bench::Stage("burst, " + Nodes(nodes) + ": starting them, then " + std::to_string(kBurstLines) +
                   " lines from each",
               StartSeconds(nodes) + kBurstLines * nodes * kPostSecondsPerNode * nodes / 4 +
                   kBurstLines * 0.05);
  Bar bar(nodes);
  // Each caller types its next line as soon as its own previous line has come
  // back to it (a caller who types ahead of the node loses keys by design).
  std::vector<int> sent(static_cast<std::size_t>(nodes) + 1, 0);
  std::vector<std::size_t> own_from(static_cast<std::size_t>(nodes) + 1, 0);
  auto text_of = [](int node, int i) {
    return "burst" + std::to_string(node) + "x" + std::to_string(1000 + i);
  };
  const auto start = bench::Clock::now();
  auto type_next = [&](int node) {
    const std::string text = text_of(node, sent[node]);
    own_from[node] = bar.Node(node).CallerBytes().size();
    bar.Node(node).TypeRemote(text + "\r");
    ++sent[node];
  };
  for (int node = 1; node <= nodes; ++node) type_next(node);
  bool all_sent = false;
  while (!all_sent) {
    all_sent = true;
    bench::PumpAll(bar.all());
    for (int node = 1; node <= nodes; ++node) {
      if (sent[node] >= kBurstLines) continue;
      all_sent = false;
      // The node's own line comes back as "[name] text": the name first (and
      // the colour change behind it, so Player1 is not Player12), so the echo
      // of the typing does not count.
      const std::string& bytes = bar.Node(node).CallerBytes();
      const std::size_t at = bytes.find(bench::LordDirectory::Name(node) + "\x1b", own_from[node]);
      if (at != std::string::npos &&
          bytes.find(text_of(node, sent[node] - 1) + "\r\n", at) != std::string::npos) {
        type_next(node);
      }
    }
    if (bench::MillisSince(start) > 120000) {
      std::fprintf(stderr, "burst did not finish; lines typed per node:");
      for (int node = 1; node <= nodes; ++node) std::fprintf(stderr, " %d", sent[node]);
      std::fprintf(stderr, "\n");
      std::exit(1);
    }
    std::this_thread::sleep_for(1ms);
  }
  // Every caller has every line.
  for (int node = 1; node <= nodes; ++node)
    for (int poster = 1; poster <= nodes; ++poster)
      if (!bar.WaitFor(node, text_of(poster, kBurstLines - 1) + "\r\n", 60s)) {
        std::fprintf(stderr, "node %d lacks the last line of %d\n", node, poster);
        std::exit(1);
      }
  const double seconds = bench::MillisSince(start) / 1000;
  long missing = 0;
  for (int node = 1; node <= nodes; ++node)
    for (int poster = 1; poster <= nodes; ++poster)
      for (int i = 0; i < kBurstLines; ++i)
        if (bar.Node(node).CallerBytes().find(text_of(poster, i) + "\r\n") == std::string::npos)
          ++missing;
  bench::Table table;
  table.title = "Burst: every node posts " + std::to_string(kBurstLines) +
                " lines as fast as its caller can type them";
  table.heads = {"nodes",         "lines posted", "lines delivered",
                 "lines missing", "seconds",      "lines delivered per second"};
  const long posted = static_cast<long>(nodes) * kBurstLines;
  const long delivered = posted * nodes - missing;
  table.rows.push_back({std::to_string(nodes), std::to_string(posted), std::to_string(delivered),
                        std::to_string(missing), bench::Fixed(seconds, 2),
                        bench::Fixed(static_cast<double>(delivered) / seconds, 0)});
  table.Print();
}

}  // namespace bar_nodes
