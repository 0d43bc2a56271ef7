/*
 * Starts a bar of nodes, types lines at their callers and measures what comes back. Bar brings the
 * nodes up one by one, and its waits keep reading the output of all callers, not just the one
 * waited for. PostFromFirst builds on that: it types a text through TypeText, sends Enter
 * separately, and times the line's arrival by searching the bytes each caller has received. Those
 * bytes are kept from the start of the session, so the searches depend on offsets taken beforehand
 * or on texts that are not reused.
 */
#include "bar_nodes/nodes_support.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

namespace bar_nodes {

// For 16 nodes: 1.5 + 1.5 * 16 = 25.5 s.
double StartSeconds(int nodes) { return kSettleSeconds + kStartSecondsPerNode * nodes; }
// For 100 posts among 16 nodes: 100 * (0.025 + 0.008) = 3.3 s.
double PostsSeconds(int nodes, int posts) {
  return posts * (kPostSeconds + kPostSecondsPerNode * nodes);
}

std::string Nodes(int nodes) { return std::to_string(nodes) + (nodes == 1 ? " node" : " nodes"); }

// lord_ refers to the directory own_lord_ holds, so own_lord_ must stay declared before lord_ in
// the class: members are initialised in that order.
Bar::Bar(int nodes, bool ram_drive)
    : own_lord_(std::make_unique<bench::LordDirectory>(nodes, ram_drive)), lord_(*own_lord_) {
  StartAll(nodes, [](int) { return std::string(); });
}

// The directory stays the caller's and must outlive the bar; own_lord_ is left empty.
Bar::Bar(const bench::LordDirectory& lord, int nodes,
         const std::function<std::string(int)>& lord_path)
    : lord_(lord) {
  StartAll(nodes, lord_path);
}

void Bar::StartAll(int nodes, const std::function<std::string(int)>& lord_path) {
  for (int node = 1; node <= nodes; ++node) {
    owned_.push_back(lord_.Start(node, lord_path(node)));
    // all_ must be filled in node order, as Node(n) reads entry n - 1, and before the wait below,
    // which already uses it.
    all_.push_back(owned_.back().get());
    // One at a time, as callers come in, so the entry displays do not all
    // compete for the machine at once.
    if (!WaitFor(node, bench::LordDirectory::Name(node) + " has entered the bar.", 60s)) {
      std::fprintf(stderr, "node %d did not enter\n%s", node, Node(node).StderrBytes().c_str());
      std::exit(1);
    }
  }
  Settle(1500);
}

bool Bar::WaitFor(int node, const std::string& text, std::chrono::milliseconds limit,
                  std::size_t from) {
  e2e::Process& p = Node(node);
  const auto deadline = bench::Clock::now() + limit;
  for (;;) {
    // The search comes before the deadline check, so text that has already arrived is found even
    // with a limit of zero.
    if (p.CallerBytes().find(text, from) != std::string::npos) return true;
    if (bench::Clock::now() > deadline) return false;
    // The wait is kept to 2 ms so that the other callers are pumped often too, and their output
    // does not pile up unread.
    p.WaitUntil([&] { return p.CallerBytes().find(text, from) != std::string::npos; }, 2ms);
    bench::PumpAll(all_);
  }
}

void Bar::Settle(int ms) {
  for (auto start = bench::Clock::now(); bench::MillisSince(start) < ms;) {
    bench::PumpAll(all_);
    std::this_thread::sleep_for(5ms);
  }
}

bool TypeText(Bar& bar, int node, const std::string& text) {
  // Taken before the first key, so earlier output containing the same text cannot pass for the
  // echo. The text must not be empty: substr(1) below would throw.
  const std::size_t from = bar.Node(node).CallerBytes().size();
  // At most 20 tries of up to 1 s each; the rest of the text follows once the node is seen to take
  // keys.
  for (int attempt = 0; attempt < 20; ++attempt) {
    bar.Node(node).TypeRemote(text.substr(0, 1));
    if (bar.WaitFor(node, text.substr(0, 1), 1s, from)) break;
  }
  bar.Node(node).TypeRemote(text.substr(1));
  if (bar.WaitFor(node, text, 10s, from)) return true;
  const std::string& got = bar.Node(node).CallerBytes();
  std::fprintf(stderr, "node %d did not echo %s; its caller's last bytes: %s\n", node, text.c_str(),
               got.substr(got.size() > 300 ? got.size() - 300 : 0).c_str());
  return false;
}

// 16 nodes give 2, 8 and 16; three give 2 and 3. Node 2 is listed whatever the count, so the bar
// needs at least two nodes.
std::vector<int> Observed(int nodes) {
  std::vector<int> observed{2};
  if (nodes > 3) observed.push_back((nodes + 1) / 2);
  if (nodes > 2) observed.push_back(nodes);
  return observed;
}

long SumOfStatus(const std::vector<e2e::Process*>& all, const char* field) {
  long sum = 0;
  for (e2e::Process* p : all) sum += bench::StatusField(p->pid(), field);
  return sum;
}

Posts PostFromFirst(Bar& bar, const std::vector<int>& observed, int samples,
                    std::chrono::milliseconds limit, int passed_over, int first) {
  Posts posts;
  posts.latency.resize(observed.size());
  long switches = 0;
  bench::Clock::time_point first_enter, last_enter;
  for (int i = 0; i < samples; ++i) {
    // A second run on the same bar needs another `first`, since the delivery check below searches
    // from the start of the session and would find the earlier run's lines.
    const std::string text = "ping" + std::to_string(first + i);
    if (!TypeText(bar, 1, text)) std::exit(1);
    std::vector<std::size_t> from;
    from.reserve(observed.size());
    // Offsets from just before the Enter, so that only bytes arriving after it can stop the clock.
    for (int node : observed) from.push_back(bar.Node(node).CallerBytes().size());
    std::vector<long> each;
    for (e2e::Process* p : bar.all())
      each.push_back(bench::StatusField(p->pid(), "voluntary_ctxt_switches:"));
    const long before = SumOfStatus(bar.all(), "voluntary_ctxt_switches:");
    const auto enter = bench::Clock::now();
    if (i == 0) first_enter = enter;
    last_enter = enter;
    bar.Node(1).TypeRemote("\r");
    // The observed nodes in turn, without waiting on any one of them.
    std::vector<bool> seen(observed.size(), false);
    for (std::size_t left = observed.size(); left > 0;) {
      for (std::size_t k = 0; k < observed.size(); ++k) {
        if (seen[k]) continue;
        e2e::Process& p = bar.Node(observed[k]);
        if (p.CallerBytes().find(text + "\r\n", from[k]) == std::string::npos) continue;
        seen[k] = true;
        --left;
        posts.latency[k].push_back(bench::MillisSince(enter));
      }
      // A late line at an observed node ends the program, as its latency row would lack a sample;
      // at the other nodes it is only counted as lost.
      if (bench::MillisSince(enter) > static_cast<double>(limit.count())) {
        std::fprintf(stderr, "line %s did not reach every observed node\n", text.c_str());
        std::exit(1);
      }
    }
    // The posted line (its text after the white of a chat line), which on
    // node 1 is not the echo of its typing.
    for (int n = 1; n <= bar.size(); ++n) {
      // Nodes count from 1, so the default passed_over of 0 leaves none out.
      if (n != passed_over && !bar.WaitFor(n, "\x1b[37m" + text + "\r\n", limit, 0)) ++posts.lost;
    }
    bar.Settle(20);
    switches += SumOfStatus(bar.all(), "voluntary_ctxt_switches:") - before;
    if (std::getenv("BENCH_SWITCHES") && i == 5) {
      for (std::size_t k = 0; k < each.size(); ++k)
        std::fprintf(stderr, " %ld",
                     bench::StatusField(bar.all()[k]->pid(), "voluntary_ctxt_switches:") - each[k]);
      std::fprintf(stderr, "\n");
    }
  }
  posts.wakeups_per_post = static_cast<double>(switches) / samples;
  // There is one gap fewer than there are posts: 100 samples span 99.
  if (samples > 1) {
    posts.spacing_ms =
        std::chrono::duration<double, std::milli>(last_enter - first_enter).count() / (samples - 1);
  }
  return posts;
}

// CPU of the bar's nodes over `seconds` of nobody typing, % of one core.
double IdleCpuPercent(Bar& bar, double seconds) {
  std::vector<double> before;
  for (e2e::Process* p : bar.all()) before.push_back(bench::CpuSeconds(p->pid()));
  const auto start = bench::Clock::now();
  while (bench::MillisSince(start) < seconds * 1000) {
    bench::PumpAll(bar.all());
    std::this_thread::sleep_for(20ms);
  }
  const double elapsed = bench::MillisSince(start) / 1000;
  double cpu = 0;
  for (std::size_t i = 0; i < bar.all().size(); ++i)
    cpu += bench::CpuSeconds(bar.all()[i]->pid()) - before[i];
  // Summed over the nodes: 16 nodes using 0.01 s each in 10 s make 1.6 %.
  return 100.0 * cpu / elapsed;
}

}  // namespace bar_nodes
