// What the benchmarks of bar_nodes_bench share: a bar of real QUORBAR
// processes started by lordsim in one LORD directory, every caller on a pty
// of his own; typing a line as a caller types it; node 1's posts measured at
// the other nodes' callers; the nodes' idle CPU; and how long a stage takes,
// for the stage lines' expected lengths.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace bar_nodes {

// Counts and lengths in the full form and in the quick one.
inline const double kIdleSeconds = bench::FullOrQuick(10.0, 2.0);
inline const int kLatencySamples = bench::FullOrQuick(100, 20);

// What each stage takes, as measured on the machine of the figures, for the
// stage lines' expected lengths.
inline constexpr double kStartSecondsPerNode = 1.5;  // started and through its entry display
inline constexpr double kSettleSeconds = 1.5;
inline constexpr double kPostSeconds = 0.025;          // one post with its echo...
inline constexpr double kPostSecondsPerNode = 0.0005;  // ...and its delivery to each node

double StartSeconds(int nodes);
double PostsSeconds(int nodes, int posts);

// "1 node", "16 nodes".
std::string Nodes(int nodes);

// Every node started and through its entry display.
class Bar {
 public:
  explicit Bar(int nodes, bool ram_drive = false);
  // Nodes of a LORD directory laid out already, node n seeing it through
  // lord_path(n).
  Bar(const bench::LordDirectory& lord, int nodes,
      const std::function<std::string(int)>& lord_path);

  e2e::Process& Node(int node) { return *all_[static_cast<std::size_t>(node - 1)]; }
  const std::vector<e2e::Process*>& all() const { return all_; }
  const std::string& path() const { return lord_.path(); }
  const std::string& data_path() const { return lord_.data_path(); }
  int size() const { return static_cast<int>(all_.size()); }

  // Waits for a text in the node's caller bytes from `from` on, pumping all.
  bool WaitFor(int node, const std::string& text, std::chrono::milliseconds limit,
               std::size_t from = 0);
  void Settle(int ms);

 private:
  void StartAll(int nodes, const std::function<std::string(int)>& lord_path);

  std::unique_ptr<bench::LordDirectory> own_lord_;
  const bench::LordDirectory& lord_;
  std::vector<std::unique_ptr<e2e::Process>> owned_;
  std::vector<e2e::Process*> all_;
};

// Types a line on the node's caller and waits for its echo; Enter follows
// separately so that the time from Enter can be taken. A node still busy
// with the last post drops the keys typed meanwhile (as callers' type-ahead
// always was), so the first key is typed again until it shows.
bool TypeText(Bar& bar, int node, const std::string& text);

// The nodes whose delivery times a scale run reports: the first to get the
// line after the poster, the middle one and the last.
std::vector<int> Observed(int nodes);

long SumOfStatus(const std::vector<e2e::Process*>& all, const char* field);

// The figures of one bar under posts from node 1.
struct Posts {
  std::vector<std::vector<double>> latency;  // per observed node, ms
  double wakeups_per_post = 0;
  long lost = 0;
  double spacing_ms = 0;  // from one Enter to the next, on average
};

// Node 1 posts `samples` lines; each time, the Enter to the whole line at
// the observed nodes' callers, and the voluntary context switches of all
// nodes from just before the Enter until every node has shown the line.
Posts PostFromFirst(Bar& bar, const std::vector<int>& observed, int samples,
                    std::chrono::milliseconds limit, int passed_over = 0, int first = 1000);

// CPU of the bar's nodes over `seconds` of nobody typing, % of one core.
double IdleCpuPercent(Bar& bar, double seconds);

}  // namespace bar_nodes
