// Nodes in the bar: what an idle node costs, and how long a chat line takes
// from the Enter of the caller on node 1 to the complete line on the screen
// of the caller on node 2. Real QUORBAR processes started by lordsim in one
// LORD directory, every caller on a pty of his own.
//
//   bar_nodes_bench [NODES...]   (default: 2)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

using namespace std::chrono_literals;

namespace {

constexpr double kIdleSeconds = 10.0;
constexpr int kLatencySamples = 100;

struct Figures {
  int nodes = 0;
  double idle_cpu_percent_per_node = 0;
  double idle_cpu_percent_total = 0;
  double median_ms = 0, p99_ms = 0;
};

bool Measure(int nodes, Figures* figures) {
  bench::LordDirectory lord(nodes);
  std::vector<std::unique_ptr<e2e::Process>> owned;
  std::vector<e2e::Process*> all;
  for (int node = 1; node <= nodes; ++node) {
    owned.push_back(lord.Start(node));
    all.push_back(owned.back().get());
  }
  // Every node through its entry display, with its own arrival shown.
  for (int node = 1; node <= nodes; ++node) {
    e2e::Process& p = *all[static_cast<std::size_t>(node - 1)];
    const std::string arrival = bench::LordDirectory::Name(node) + " has entered the bar.";
    auto deadline = bench::Clock::now() + 30s;
    while (p.CallerBytes().find(arrival) == std::string::npos) {
      if (bench::Clock::now() > deadline) {
        std::fprintf(stderr, "node %d did not enter\n%s", node, p.StderrBytes().c_str());
        return false;
      }
      bench::PumpAll(all);
      p.WaitUntil([] { return false; }, 5ms);
    }
  }
  // Let the arrivals settle, then measure idle cost.
  for (auto start = bench::Clock::now(); bench::MillisSince(start) < 1500;) {
    bench::PumpAll(all);
    std::this_thread::sleep_for(10ms);
  }
  std::vector<double> cpu_before;
  for (e2e::Process* p : all) cpu_before.push_back(bench::CpuSeconds(p->pid()));
  const auto idle_start = bench::Clock::now();
  while (bench::MillisSince(idle_start) < kIdleSeconds * 1000) {
    bench::PumpAll(all);
    std::this_thread::sleep_for(20ms);
  }
  const double idle_elapsed = bench::MillisSince(idle_start) / 1000;
  double idle_cpu = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    idle_cpu += bench::CpuSeconds(all[i]->pid()) - cpu_before[i];
  figures->nodes = nodes;
  figures->idle_cpu_percent_total = 100.0 * idle_cpu / idle_elapsed;
  figures->idle_cpu_percent_per_node = figures->idle_cpu_percent_total / nodes;

  // Latency: node 1's caller types a line (echo seen), then Enter.
  e2e::Process& a = *all[0];
  e2e::Process& b = *all[1];
  std::vector<double> latency;
  for (int i = 0; i < kLatencySamples; ++i) {
    const std::string text = "ping" + std::to_string(1000 + i);
    a.TypeRemote(text);
    if (!a.WaitForCallerBytes(text, 5s)) return false;
    const std::size_t from = b.CallerBytes().size();
    const auto enter = bench::Clock::now();
    a.TypeRemote("\r");
    for (;;) {
      if (b.CallerBytes().find(text, from) != std::string::npos) break;
      if (bench::MillisSince(enter) > 5000) {
        std::fprintf(stderr, "line %s never arrived\n", text.c_str());
        return false;
      }
      b.WaitUntil([&] { return b.CallerBytes().find(text, from) != std::string::npos; }, 2ms);
      bench::PumpAll(all);
    }
    latency.push_back(bench::MillisSince(enter));
    for (auto settle = bench::Clock::now(); bench::MillisSince(settle) < 30;) {
      bench::PumpAll(all);
      std::this_thread::sleep_for(5ms);
    }
  }
  figures->median_ms = bench::Percentile(latency, 0.5);
  figures->p99_ms = bench::Percentile(latency, 0.99);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {2};

  bench::Table table;
  table.title = "Nodes in the bar: idle cost and chat-line latency (node 1 to node 2)";
  table.heads = {"nodes", "idle CPU per node %", "idle CPU all nodes %", "latency median ms",
                 "latency p99 ms", "median / 20 ms target"};
  for (int nodes : counts) {
    Figures f;
    if (!Measure(nodes, &f)) return 1;
    table.rows.push_back({std::to_string(f.nodes), bench::Fixed(f.idle_cpu_percent_per_node, 3),
                          bench::Fixed(f.idle_cpu_percent_total, 3), bench::Fixed(f.median_ms, 2),
                          bench::Fixed(f.p99_ms, 2), bench::Fixed(f.median_ms / 20, 3)});
  }
  table.Print();
  return 0;
}
