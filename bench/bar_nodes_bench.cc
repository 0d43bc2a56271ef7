// Nodes in the bar, measured from outside: real QUORBAR processes started by
// lordsim in one LORD directory, every caller on a pty of his own.
//
//   bar_nodes_bench latency [NODES...]  Enter on node 1's caller to the whole
//                                       line at the last node's caller
//                                       (default 2 16 64), with the file floor
//   bar_nodes_bench idle [NODES...]     CPU of idle nodes over 10 s
//                                       (default 1 16 149)
//   bar_nodes_bench burst [NODES]       every node posts 100 lines as fast as
//                                       its caller can type them (default 16)
//   bar_nodes_bench memory              peak resident size of one node over a
//                                       session of 10,000 lines received and
//                                       1,000 typed
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "file_floor.h"

using namespace std::chrono_literals;

namespace {

constexpr double kIdleSeconds = 10.0;
constexpr int kLatencySamples = 100;
constexpr int kBurstLines = 100;

// Every node started and through its entry display.
class Bar {
 public:
  explicit Bar(int nodes, bool ram_drive = false) : lord_(nodes, ram_drive) {
    for (int node = 1; node <= nodes; ++node) {
      owned_.push_back(lord_.Start(node));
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

  e2e::Process& Node(int node) { return *all_[static_cast<std::size_t>(node - 1)]; }
  const std::vector<e2e::Process*>& all() const { return all_; }
  const std::string& path() const { return lord_.path(); }
  const std::string& data_path() const { return lord_.data_path(); }
  int size() const { return static_cast<int>(all_.size()); }

  // Waits for a text in the node's caller bytes from `from` on, pumping all.
  bool WaitFor(int node, const std::string& text, std::chrono::milliseconds limit,
               std::size_t from = 0) {
    e2e::Process& p = Node(node);
    const auto deadline = bench::Clock::now() + limit;
    for (;;) {
      if (p.CallerBytes().find(text, from) != std::string::npos) return true;
      if (bench::Clock::now() > deadline) return false;
      p.WaitUntil([&] { return p.CallerBytes().find(text, from) != std::string::npos; }, 2ms);
      bench::PumpAll(all_);
    }
  }

  // The same, pumping only that node, so that the time taken is the node's
  // and not the reading of everybody else's screens (a pty holds far more
  // than one line, so the others do not block meanwhile).
  bool WaitForOnly(int node, const std::string& text, std::chrono::milliseconds limit,
                   std::size_t from) {
    e2e::Process& p = Node(node);
    return p.WaitUntil([&] { return p.CallerBytes().find(text, from) != std::string::npos; },
                       limit);
  }

  void Settle(int ms) {
    for (auto start = bench::Clock::now(); bench::MillisSince(start) < ms;) {
      bench::PumpAll(all_);
      std::this_thread::sleep_for(5ms);
    }
  }

 private:
  bench::LordDirectory lord_;
  std::vector<std::unique_ptr<e2e::Process>> owned_;
  std::vector<e2e::Process*> all_;
};

// Types a line on the node's caller and waits for its echo; Enter follows
// separately so that the time from Enter can be taken.
bool TypeText(Bar& bar, int node, const std::string& text) {
  const std::size_t from = bar.Node(node).CallerBytes().size();
  bar.Node(node).TypeRemote(text);
  return bar.WaitFor(node, text, 5s, from);
}

void Latency(const std::vector<int>& counts) {
  bench::Table table;
  table.title = "Delivery latency: Enter on node 1 to the whole line at the last node's caller";
  table.heads = {"nodes", "chat files on", "median ms", "p99 ms", "floor median ms",
                 "floor p99 ms", "median / floor", "p99 / floor p99"};
  for (int nodes : counts) {
    for (bool ram_drive : {false, true}) {
      Bar bar(nodes, ram_drive);
      std::vector<double> latency;
      for (int i = 0; i < kLatencySamples; ++i) {
        const std::string text = "ping" + std::to_string(1000 + i);
        if (!TypeText(bar, 1, text)) std::exit(1);
        const std::size_t from = bar.Node(nodes).CallerBytes().size();
        const auto enter = bench::Clock::now();
        bar.Node(1).TypeRemote("\r");
        if (!bar.WaitForOnly(nodes, text, 5s, from)) {
          std::fprintf(stderr, "line %s never arrived\n", text.c_str());
          std::exit(1);
        }
        latency.push_back(bench::MillisSince(enter));
        // Every node shows the line before the next one goes out.
        for (int n = 1; n <= nodes; ++n) bar.WaitFor(n, text + "\r\n", 5s, 0);
        bar.Settle(20);
      }
      // The floor, in the same directory the nodes used.
      const bench::Floor floor = bench::MeasureFileFloor(bar.data_path(), 2000);
      const double median = bench::Percentile(latency, 0.5);
      const double p99 = bench::Percentile(latency, 0.99);
      table.rows.push_back({std::to_string(nodes), ram_drive ? "RAM drive" : "disk",
                            bench::Fixed(median, 2), bench::Fixed(p99, 2),
                            bench::Fixed(floor.median_ms, 3), bench::Fixed(floor.p99_ms, 3),
                            bench::Fixed(median / floor.median_ms, 1),
                            bench::Fixed(p99 / floor.p99_ms, 1)});
    }
  }
  table.rows.push_back({"target (16 nodes)", "", "< 10", "< 50", "", "", "", ""});
  table.Print();
}

void Idle(const std::vector<int>& counts) {
  bench::Table table;
  table.title = "Idle cost: nodes in the bar, nobody typing, for 10 s";
  table.heads = {"nodes", "CPU per node %", "CPU all nodes %", "target per node", "target all",
                 "per node / 0.5"};
  for (int nodes : counts) {
    Bar bar(nodes);
    std::vector<double> before;
    for (e2e::Process* p : bar.all()) before.push_back(bench::CpuSeconds(p->pid()));
    const auto start = bench::Clock::now();
    while (bench::MillisSince(start) < kIdleSeconds * 1000) {
      bench::PumpAll(bar.all());
      std::this_thread::sleep_for(20ms);
    }
    const double elapsed = bench::MillisSince(start) / 1000;
    double cpu = 0;
    for (std::size_t i = 0; i < bar.all().size(); ++i)
      cpu += bench::CpuSeconds(bar.all()[i]->pid()) - before[i];
    const double total = 100.0 * cpu / elapsed;
    table.rows.push_back({std::to_string(nodes), bench::Fixed(total / nodes, 3),
                          bench::Fixed(total, 3), "< 0.5", nodes == 149 ? "< 25" : "",
                          bench::Fixed(total / nodes / 0.5, 3)});
  }
  table.Print();
}

void Burst(int nodes) {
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
      const std::size_t at =
          bytes.find(bench::LordDirectory::Name(node) + "\x1b", own_from[node]);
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
  table.heads = {"nodes", "lines posted", "lines delivered", "lines missing", "seconds",
                 "lines delivered per second"};
  const long posted = static_cast<long>(nodes) * kBurstLines;
  const long delivered = posted * nodes - missing;
  table.rows.push_back({std::to_string(nodes), std::to_string(posted), std::to_string(delivered),
                        std::to_string(missing), bench::Fixed(seconds, 2),
                        bench::Fixed(static_cast<double>(delivered) / seconds, 0)});
  table.Print();
}

long ResidentKiB(int pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return 0;
}

void Memory() {
  Bar bar(2);
  e2e::Process& node = bar.Node(1);
  const long start_rss = ResidentKiB(node.pid(), "VmRSS:");
  // 10,000 lines arrive as other nodes post them (written into the node's
  // message file under its lock, 100 at a time), and its caller types 1,000.
  auto receive = [&](int first, int count) {
    const std::string file = bar.path() + "/NACT1.DAT";
    const std::string lock = bar.path() + "/NACT1.DAX";
    for (;;) {
      const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
    std::ofstream out(file, std::ios::app | std::ios::binary);
    for (int i = first; i < first + count; ++i)
      out << "`0[`2Player2`0] `%received line " << i << "\r\n";
    out.close();
    ::unlink(lock.c_str());
    bar.WaitFor(1, "received line " + std::to_string(first + count - 1) + "\r\n", 10s);
  };
  long mid_rss = 0;
  for (int round = 0; round < 100; ++round) {
    receive(round * 100, 100);
    for (int t = 0; t < 10; ++t) {
      const std::string text = "typed" + std::to_string(round * 10 + t);
      bar.Node(1).TypeRemote(text + "\r");
      bar.WaitFor(1, text + "\r\n", 10s, 0);
      bar.WaitFor(1, "] \x1b", 10s, 0);
    }
    if (round == 49) mid_rss = ResidentKiB(node.pid(), "VmRSS:");
  }
  bar.Settle(200);
  const long end_rss = ResidentKiB(node.pid(), "VmRSS:");
  const long peak = ResidentKiB(node.pid(), "VmHWM:");
  bench::Table table;
  table.title = "Memory of one node over 10,000 lines received and 1,000 typed";
  table.heads = {"figure", "KiB", "target", "ratio to target"};
  table.rows.push_back({"resident at the start", std::to_string(start_rss), "", ""});
  table.rows.push_back({"resident half way", std::to_string(mid_rss), "", ""});
  table.rows.push_back({"resident at the end", std::to_string(end_rss), "flat", ""});
  table.rows.push_back({"growth over the second half", std::to_string(end_rss - mid_rss), "~0", ""});
  table.rows.push_back({"peak resident (VmHWM)", std::to_string(peak), "< 8192",
                        bench::Fixed(static_cast<double>(peak) / 8192, 3)});
  table.Print();
}

std::vector<int> Counts(int argc, char** argv, std::vector<int> fallback) {
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  return counts.empty() ? fallback : counts;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "latency";
  if (mode == "latency") {
    Latency(Counts(argc, argv, {2, 16, 64}));
  } else if (mode == "idle") {
    Idle(Counts(argc, argv, {1, 16, 149}));
  } else if (mode == "burst") {
    Burst(Counts(argc, argv, {16})[0]);
  } else if (mode == "memory") {
    Memory();
  } else {
    std::fprintf(stderr, "usage: bar_nodes_bench latency|idle|burst|memory [NODES...]\n");
    return 2;
  }
  return 0;
}
