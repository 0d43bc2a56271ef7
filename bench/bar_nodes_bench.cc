// Nodes in the bar, measured from outside: real QUORBAR processes started by
// lordsim in one LORD directory, every caller on a pty of his own.
//
//   bar_nodes_bench scale [NODES...]    Enter on node 1's caller to the whole
//                                       line at the first, middle and last
//                                       node's caller, against the floor of
//                                       the same run, with wake-ups per post,
//                                       idle CPU and memory (default 2 16 64
//                                       149), on disk and on a RAM drive
//   bar_nodes_bench network [NODES]     the same for nodes each on a sshfs
//                                       mount of one directory (default 3)
//   bar_nodes_bench syscalls            system calls of one delivery (strace)
//   bar_nodes_bench idle [NODES...]     CPU of idle nodes over 10 s
//                                       (default 1 16 149)
//   bar_nodes_bench frozen [NODES]      node 2's lock kept by a live holder:
//                                       the others' latency (default 16)
//   bar_nodes_bench strangers [NODES]   a user outside the group floods the
//                                       bells: the nodes' CPU and latency
//                                       (default 2; needs root)
//   bar_nodes_bench burst [NODES]       every node posts 100 lines as fast as
//                                       its caller can type them (default 16)
//   bar_nodes_bench memory              peak resident size of one node over a
//                                       session of 10,000 lines received and
//                                       1,000 typed
//
// With BENCH_QUICK=1 every mode takes fewer samples (and waits 3 s for the
// idle figures instead of 10). Each stage is announced on standard error
// with its expected length.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "delivery_floor.h"
#include "e2e/harness/stranger.h"
#include "idle_floor.h"

using namespace std::chrono_literals;

namespace {

// Counts and lengths in the full form and in the quick one.
const double kIdleSeconds = bench::FullOrQuick(10.0, 2.0);
const int kLatencySamples = bench::FullOrQuick(100, 20);
const int kLargeBarSamples = bench::FullOrQuick(50, 10);  // above 64 nodes
const int kFloorRounds = bench::FullOrQuick(200, 50);
const int kBurstLines = bench::FullOrQuick(100, 20);
const int kSyscallPosts = bench::FullOrQuick(20, 5);
const int kSyscallNodes = bench::FullOrQuick(16, 4);   // the larger bar of the two
const int kMemoryRounds = bench::FullOrQuick(100, 5);  // 100 lines received, 10 typed each

// What each stage takes, as measured on the machine of the figures, for the
// stage lines' expected lengths.
constexpr double kStartSecondsPerNode = 1.5;  // started and through its entry display
constexpr double kSettleSeconds = 1.5;
constexpr double kPostSeconds = 0.025;          // one post with its echo...
constexpr double kPostSecondsPerNode = 0.0005;  // ...and its delivery to each node
constexpr double kFloorSecondsPerDelivery = 0.0005;

double StartSeconds(int nodes) { return kSettleSeconds + kStartSecondsPerNode * nodes; }
double PostsSeconds(int nodes, int posts) {
  return posts * (kPostSeconds + kPostSecondsPerNode * nodes);
}
double FloorSeconds(int nodes, int rounds) {
  return 0.3 + rounds * nodes * kFloorSecondsPerDelivery;
}

std::string Nodes(int nodes) { return std::to_string(nodes) + (nodes == 1 ? " node" : " nodes"); }

// Every node started and through its entry display.
class Bar {
 public:
  explicit Bar(int nodes, bool ram_drive = false)
      : own_lord_(std::make_unique<bench::LordDirectory>(nodes, ram_drive)), lord_(*own_lord_) {
    StartAll(nodes, [](int) { return std::string(); });
  }
  // Nodes of a LORD directory laid out already, node n seeing it through
  // lord_path(n).
  Bar(const bench::LordDirectory& lord, int nodes, const std::function<std::string(int)>& lord_path)
      : lord_(lord) {
    StartAll(nodes, lord_path);
  }

  e2e::Process& Node(int node) { return *all_[static_cast<std::size_t>(node - 1)]; }
  const std::vector<e2e::Process*>& all() const { return all_; }
  const std::string& path() const { return lord_.path(); }
  const std::string& data_path() const { return lord_.data_path(); }
  int size() const { return static_cast<int>(all_.size()); }

 private:
  void StartAll(int nodes, const std::function<std::string(int)>& lord_path) {
    for (int node = 1; node <= nodes; ++node) {
      owned_.push_back(lord_.Start(node, lord_path(node)));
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

 public:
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
  std::unique_ptr<bench::LordDirectory> own_lord_;
  const bench::LordDirectory& lord_;
  std::vector<std::unique_ptr<e2e::Process>> owned_;
  std::vector<e2e::Process*> all_;
};

// Types a line on the node's caller and waits for its echo; Enter follows
// separately so that the time from Enter can be taken. A node still busy
// with the last post drops the keys typed meanwhile (as callers' type-ahead
// always was), so the first key is typed again until it shows.
bool TypeText(Bar& bar, int node, const std::string& text) {
  const std::size_t from = bar.Node(node).CallerBytes().size();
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

// The nodes whose delivery times a scale run reports: the first to get the
// line after the poster, the middle one and the last.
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

// The figures of one bar under posts from node 1.
struct Posts {
  std::vector<std::vector<double>> latency;  // per observed node, ms
  double wakeups_per_post = 0;
  long lost = 0;
};

// Node 1 posts `samples` lines; each time, the Enter to the whole line at
// the observed nodes' callers, and the voluntary context switches of all
// nodes from just before the Enter until every node has shown the line.
Posts PostFromFirst(Bar& bar, const std::vector<int>& observed, int samples,
                    std::chrono::milliseconds limit, int passed_over = 0, int first = 1000) {
  Posts posts;
  posts.latency.resize(observed.size());
  long switches = 0;
  for (int i = 0; i < samples; ++i) {
    const std::string text = "ping" + std::to_string(first + i);
    if (!TypeText(bar, 1, text)) std::exit(1);
    std::vector<std::size_t> from;
    for (int node : observed) from.push_back(bar.Node(node).CallerBytes().size());
    std::vector<long> each;
    for (e2e::Process* p : bar.all())
      each.push_back(bench::StatusField(p->pid(), "voluntary_ctxt_switches:"));
    const long before = SumOfStatus(bar.all(), "voluntary_ctxt_switches:");
    const auto enter = bench::Clock::now();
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
      if (bench::MillisSince(enter) > static_cast<double>(limit.count())) {
        std::fprintf(stderr, "line %s did not reach every observed node\n", text.c_str());
        std::exit(1);
      }
    }
    // The posted line (its text after the white of a chat line), which on
    // node 1 is not the echo of its typing.
    for (int n = 1; n <= bar.size(); ++n) {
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
  return 100.0 * cpu / elapsed;
}

// One table for bars of several sizes: delivery times at the first, middle
// and last node against the floor of the same run, wake-ups per post, idle
// CPU and memory.
void Scale(const std::vector<int>& counts) {
  bench::Table table;
  table.title =
      "Scale: node 1 posts; Enter to the whole line at a node's caller, against the floor "
      "(the same deliveries by a minimal program, one wake-up per receiver)";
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
                   FloorSeconds(nodes, kFloorRounds));
      const bench::DeliveryFloor measured =
          bench::MeasureDeliveryFloor(parent, nodes, observed, kFloorRounds);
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

// Three mounts of one directory over sshfs with its caches off, as three
// machines sharing the board's directory over a network file system. The
// sftp server runs directly, so no ssh daemon is needed.
class NetworkMounts {
 public:
  NetworkMounts(const std::string& shared, int count) {
    script_ = dir_ / "sftp";
    e2e::WriteFile(script_, "#!/bin/sh\nexec /usr/lib/openssh/sftp-server\n");
    ::chmod(script_.c_str(), 0755);
    for (int i = 1; i <= count; ++i) {
      const std::string mount = dir_ / ("machine" + std::to_string(i));
      ::mkdir(mount.c_str(), 0755);
      e2e::RunOptions options;
      options.argv = {"/usr/bin/sshfs",
                      "-o",
                      "ssh_command=" + script_,
                      "-o",
                      "dir_cache=no,entry_timeout=0,attr_timeout=0,negative_timeout=0",
                      "localhost:" + shared,
                      mount};
      options.console_on_pty = false;
      e2e::Process sshfs(options);
      if (sshfs.WaitForExit() != 0) {
        std::fprintf(stderr, "sshfs did not mount: %s\n", sshfs.StderrBytes().c_str());
        std::exit(1);
      }
      mounts_.push_back(mount);
    }
  }
  ~NetworkMounts() {
    for (const std::string& mount : mounts_) {
      e2e::RunOptions options;
      options.argv = {"/usr/bin/fusermount3", "-u", "-z", mount};
      options.console_on_pty = false;
      e2e::Process unmount(options);
      unmount.WaitForExit();
    }
  }
  const std::string& Mount(int i) const { return mounts_[static_cast<std::size_t>(i - 1)]; }
  // The sshfs processes and their sftp servers: where the work of a poll on
  // a network file system shows.
  std::vector<int> Servers() const {
    std::vector<int> pids;
    for (const std::string& mount : mounts_) {
      for (int sshfs : bench::ProcessesWhoseCommandHas(mount)) {
        pids.push_back(sshfs);
        for (int child : bench::ChildrenOf(sshfs)) pids.push_back(child);
      }
    }
    return pids;
  }

 private:
  e2e::TempDir dir_;
  std::string script_;
  std::vector<std::string> mounts_;
};

// The same figures for three nodes, each on a mount of its own.
void Network(int nodes) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::access("/usr/bin/sshfs", X_OK) != 0) {
    std::printf("\nNetwork file system: skipped, sshfs or /dev/fuse is not available here\n");
    return;
  }
  bench::Stage("network, " + Nodes(nodes) + ": mounting and starting the nodes",
               2 + StartSeconds(nodes));
  bench::LordDirectory lord(nodes);
  NetworkMounts mounts(lord.path(), nodes);
  Bar bar(lord, nodes, [&](int node) { return mounts.Mount(node); });
  bench::Stage("network, " + Nodes(nodes) + ": idle for " + bench::Fixed(kIdleSeconds, 0) +
                   " s, then " + std::to_string(kLatencySamples) + " posts",
               kIdleSeconds + 3 * PostsSeconds(nodes, kLatencySamples));
  const std::vector<int> servers = mounts.Servers();
  double servers_before = 0;
  for (int pid : servers) servers_before += bench::CpuSeconds(pid);
  const auto idle_start = bench::Clock::now();
  const double idle = IdleCpuPercent(bar, kIdleSeconds);
  double servers_after = 0;
  for (int pid : servers) servers_after += bench::CpuSeconds(pid);
  const double servers_idle =
      100.0 * (servers_after - servers_before) / (bench::MillisSince(idle_start) / 1000);
  const long rss = SumOfStatus(bar.all(), "VmRSS:") / nodes;
  const std::vector<int> observed = Observed(nodes);
  const Posts posts = PostFromFirst(bar, observed, kLatencySamples, 10s);
  bench::Table table;
  table.title = "Network file system: " + std::to_string(nodes) +
                " nodes, each on its own sshfs mount of the directory (caches off)";
  table.heads = {"node",
                 "median ms",
                 "p99 ms",
                 "lines lost",
                 "wake-ups/post",
                 "idle CPU % nodes",
                 "idle CPU % sshfs+sftp",
                 "RSS KiB/node",
                 "target median"};
  for (std::size_t k = 0; k < observed.size(); ++k) {
    const bool first = k == 0;
    table.rows.push_back(
        {std::to_string(observed[k]), bench::Fixed(bench::Percentile(posts.latency[k], 0.5), 2),
         bench::Fixed(bench::Percentile(posts.latency[k], 0.99), 2),
         first ? std::to_string(posts.lost) : "",
         first ? bench::Fixed(posts.wakeups_per_post, 1) : "", first ? bench::Fixed(idle, 3) : "",
         first ? bench::Fixed(servers_idle, 3) : "", first ? std::to_string(rss) : "", "<= 30"});
  }
  table.Print();
}

// System calls a delivery makes, counted with strace on the poster: the
// difference between a post to 16 nodes and a post to 2, per extra node.
std::map<std::string, long> CountSyscalls(Bar& bar, int posts, int traced = 1) {
  const std::string out = bar.path() + "/strace.out";
  e2e::RunOptions options;
  options.argv = {
      "/usr/bin/strace", "-c", "-qq", "-o", out, "-p", std::to_string(bar.Node(traced).pid())};
  options.console_on_pty = false;
  std::map<std::string, long> calls;
  {
    e2e::Process strace(options);
    bar.Settle(500);  // attached
    for (int i = 0; i < posts; ++i) {
      const std::string text = "count" + std::to_string(1000 + i);
      if (!TypeText(bar, 1, text)) std::exit(1);
      const std::size_t own_from = bar.Node(1).CallerBytes().size();
      bar.Node(1).TypeRemote("\r");
      for (int n = 1; n <= bar.size(); ++n)
        bar.WaitFor(n, text + "\r\n", 10s, n == 1 ? own_from : 0);
      bar.Settle(100);  // the traced node is slow to be back in its key wait
    }
    bar.Settle(100);
    strace.Signal(SIGINT);
    strace.WaitForExit();
  }
  std::istringstream lines(e2e::ReadFile(out));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // "% time seconds usecs/call calls [errors] syscall"
    if (w.size() < 5 || w[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    if (w.back() == "total") continue;
    calls[w.back()] += std::atol(w[3].c_str());
  }
  return calls;
}

void Syscalls() {
  if (::access("/usr/bin/strace", X_OK) != 0) {
    std::printf("\nSystem calls per delivery: skipped, strace is not installed\n");
    return;
  }
  const int kPosts = kSyscallPosts;
  // Each traced post waits for the slow traced node.
  const double traced_seconds = 1 + kPosts * 0.3;
  std::map<std::string, long> small, large, received;
  {
    bench::Stage("syscalls, 2 nodes: " + std::to_string(kPosts) +
                     " posts traced at the poster, then at a receiver",
                 StartSeconds(2) + 2 * traced_seconds);
    Bar bar(2);
    small = CountSyscalls(bar, kPosts);
    received = CountSyscalls(bar, kPosts, 2);
  }
  {
    bench::Stage("syscalls, " + Nodes(kSyscallNodes) + ": " + std::to_string(kPosts) +
                     " posts traced at the poster",
                 StartSeconds(kSyscallNodes) + traced_seconds);
    Bar bar(kSyscallNodes);
    large = CountSyscalls(bar, kPosts);
  }
  bench::Table table;
  table.title = "System calls of one delivery (the poster's, a post to " +
                std::to_string(kSyscallNodes) + " nodes less one to 2, per extra node)";
  table.heads = {"system call", "per delivery"};
  double total = 0;
  for (const auto& [name, count] : large) {
    const double per = static_cast<double>(count - small[name]) / (kPosts * (kSyscallNodes - 2.0));
    if (per < 0.05) continue;
    total += per;
    table.rows.push_back({name, bench::Fixed(per, 2)});
  }
  table.rows.push_back({"all", bench::Fixed(total, 2)});
  table.Print();
  bench::Table receiver;
  receiver.title = "System calls of a receiving node per line received (2 nodes)";
  receiver.heads = {"system call", "per line"};
  total = 0;
  for (const auto& [name, count] : received) {
    const double per = static_cast<double>(count) / kPosts;
    if (per < 0.05) continue;
    total += per;
    receiver.rows.push_back({name, bench::Fixed(per, 2)});
  }
  receiver.rows.push_back({"all", bench::Fixed(total, 2)});
  receiver.Print();
}

void Idle(const std::vector<int>& counts) {
  bench::Table table;
  table.title = "Idle cost: nodes in the bar, nobody typing, for " + bench::Fixed(kIdleSeconds, 0) +
                " s, against the floor (as many "
                "minimal programs that wake once a second and write a clock to a pty)";
  table.heads = {"nodes",       "CPU per node %", "CPU all nodes %",
                 "floor all %", "nodes/floor",    "target all"};
  for (int nodes : counts) {
    double total = 0;
    bench::Stage("idle, " + Nodes(nodes) + ": starting them, idle for " +
                     bench::Fixed(kIdleSeconds, 0) + " s, then as many floor programs for as long",
                 StartSeconds(nodes) + 2 * kIdleSeconds);
    {
      Bar bar(nodes);
      total = IdleCpuPercent(bar, kIdleSeconds);
    }
    const double floor = bench::MeasureIdleFloor(nodes, kIdleSeconds);
    const char* target = nodes == 32 ? "<= 0.5" : nodes == 149 ? "<= 2" : "";
    table.rows.push_back({std::to_string(nodes), bench::Fixed(total / nodes, 4),
                          bench::Fixed(total, 3), bench::Fixed(floor, 3),
                          bench::Fixed(total / floor, 2), target});
  }
  table.Print();
}

// One recipient frozen: node 2's lock kept by a live holder (as a node
// stopped while it appends to node 2's file keeps it) while node 1 posts.
// The latency at the other nodes with and without it, and how soon node 2
// has every line once the lock is free.
void Frozen(int nodes) {
  const int kSamples = bench::FullOrQuick(50, 15);
  // A post that meets the frozen lock gives up on it after its patience.
  constexpr double kFrozenPostSeconds = 0.3;
  bench::Stage("frozen, " + Nodes(nodes) + ": starting them, " + std::to_string(kSamples) +
                   " posts free, " + std::to_string(kSamples) + " with node 2's lock held",
               StartSeconds(nodes) + PostsSeconds(nodes, kSamples) + kSamples * kFrozenPostSeconds);
  Bar bar(nodes);
  std::vector<int> observed{3};
  if (nodes > 4) observed.push_back((nodes + 1) / 2);
  if (nodes > 3) observed.push_back(nodes);
  const Posts free = PostFromFirst(bar, observed, kSamples, 10s);
  const std::string lock = bar.data_path() + "/NACT2.DAX";
  const int held = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0666);
  if (held < 0 || ::flock(held, LOCK_SH) != 0) {
    std::fprintf(stderr, "cannot hold %s\n", lock.c_str());
    std::exit(1);
  }
  const std::size_t from = bar.Node(2).CallerBytes().size();
  const Posts frozen = PostFromFirst(bar, observed, kSamples, 10s, 2, 2000);
  ::unlink(lock.c_str());
  ::close(held);
  const auto released = bench::Clock::now();
  const std::string last = "ping" + std::to_string(2000 + kSamples - 1) + "\r\n";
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
              all ? "all" : "NOT all", kSamples, catch_up, free.lost + frozen.lost);
}

// A local user outside the board's group floods every bell he can find
// (their sockets are listed in /proc/net/unix) while the nodes idle, then
// while node 1 posts: the nodes' CPU and the lines' latency meanwhile.
void Strangers(int nodes) {
  if (const std::string why = e2e::Stranger::Unavailable(); !why.empty()) {
    std::printf("strangers: not measured: %s\n", why.c_str());
    return;
  }
  const double kFloodSeconds = bench::FullOrQuick(12.0, 3.0);
  const int kFloodPosts = bench::FullOrQuick(20, 10);
  bench::Stage("strangers, " + Nodes(nodes) + ": starting them, a flood of " +
                   bench::Fixed(kFloodSeconds, 0) + " s, then " + std::to_string(kFloodPosts) +
                   " posts under a flood",
               StartSeconds(nodes) + kFloodSeconds + 1 + PostsSeconds(nodes, kFloodPosts));
  bench::LordDirectory lord(nodes);
  ::chmod(lord.data_path().c_str(), 02770);  // the group's alone, as the README says
  Bar bar(lord, nodes, [](int) { return std::string(); });
  std::vector<double> before;
  for (e2e::Process* p : bar.all()) before.push_back(bench::CpuSeconds(p->pid()));
  e2e::Stranger::Report report;
  {
    e2e::Stranger flood(lord.data_path(), {}, kFloodSeconds);
    bar.Settle(static_cast<int>(kFloodSeconds * 1000));
    report = flood.Wait();
  }
  double most = 0;
  for (std::size_t i = 0; i < bar.all().size(); ++i) {
    most = std::max(most, bench::CpuSeconds(bar.all()[i]->pid()) - before[i]);
  }
  Posts posts;
  {
    e2e::Stranger flood(lord.data_path(), {}, 60);
    posts = PostFromFirst(bar, Observed(nodes), kFloodPosts, 10s);
  }
  bench::Table table;
  table.title = "Strangers: a user outside the group floods the bells (" + std::to_string(nodes) +
                " nodes, " + bench::Fixed(kFloodSeconds, 0) + " s)";
  table.heads = {"figure", "measured", "target"};
  table.rows.push_back({"bells found by the stranger", std::to_string(report.targets), ""});
  table.rows.push_back({"datagrams accepted / refused",
                        std::to_string(report.sent) + " / " + std::to_string(report.refused),
                        "0 accepted"});
  table.rows.push_back({"CPU of the busiest node, % of one core",
                        bench::Fixed(100.0 * most / kFloodSeconds, 3), "< 1"});
  table.rows.push_back({"node 2's latency under the flood, median ms",
                        bench::Fixed(bench::Percentile(posts.latency[0], 0.5), 2), ""});
  table.Print();
}

void Burst(int nodes) {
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

void Memory() {
  bench::Stage("memory, 2 nodes: " + std::to_string(kMemoryRounds * 100) +
                   " lines received by node 1, " + std::to_string(kMemoryRounds * 10) + " typed",
               StartSeconds(2) + kMemoryRounds * 10 * kPostSeconds * 1.5);
  Bar bar(2);
  e2e::Process& node = bar.Node(1);
  const long start_rss = bench::StatusField(node.pid(), "VmRSS:");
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
  for (int round = 0; round < kMemoryRounds; ++round) {
    receive(round * 100, 100);
    for (int t = 0; t < 10; ++t) {
      const std::string text = "typed" + std::to_string(round * 10 + t);
      // Typed as a caller types, and done once the node shows its own copy:
      // keys typed while it still posts the last line would be dropped.
      if (!TypeText(bar, 1, text)) std::exit(1);
      const std::size_t own_from = bar.Node(1).CallerBytes().size();
      bar.Node(1).TypeRemote("\r");
      bar.WaitFor(1, text + "\r\n", 10s, own_from);
    }
    if (round == kMemoryRounds / 2 - 1) mid_rss = bench::StatusField(node.pid(), "VmRSS:");
  }
  bar.Settle(200);
  const long end_rss = bench::StatusField(node.pid(), "VmRSS:");
  const long peak = bench::StatusField(node.pid(), "VmHWM:");
  bench::Table table;
  table.title = "Memory of one node over " + std::to_string(kMemoryRounds * 100) +
                " lines received and " + std::to_string(kMemoryRounds * 10) + " typed";
  table.heads = {"figure", "KiB", "target", "ratio to target"};
  table.rows.push_back({"resident at the start", std::to_string(start_rss), "", ""});
  table.rows.push_back({"resident half way", std::to_string(mid_rss), "", ""});
  table.rows.push_back({"resident at the end", std::to_string(end_rss), "flat", ""});
  table.rows.push_back(
      {"growth over the second half", std::to_string(end_rss - mid_rss), "~0", ""});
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
  if (mode == "scale") {
    Scale(Counts(argc, argv, {2, 16, 64, 149}));
  } else if (mode == "network") {
    Network(Counts(argc, argv, {3})[0]);
  } else if (mode == "syscalls") {
    Syscalls();
  } else if (mode == "idle") {
    Idle(Counts(argc, argv, {1, 16, 149}));
  } else if (mode == "frozen") {
    Frozen(Counts(argc, argv, {16})[0]);
  } else if (mode == "strangers") {
    Strangers(Counts(argc, argv, {2})[0]);
  } else if (mode == "burst") {
    Burst(Counts(argc, argv, {16})[0]);
  } else if (mode == "memory") {
    Memory();
  } else {
    std::fprintf(stderr,
                 "usage: bar_nodes_bench scale|network|syscalls|idle|frozen|strangers|burst|memory "
                 "[NODES...]\n");
    return 2;
  }
  return 0;
}
