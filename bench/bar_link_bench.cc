// The link between boards, measured from outside: LORD directories with real
// QUORBAR nodes, each linked board with its real barlink, and a real
// mosquitto on loopback (persistence on, saved as a sysop's broker saves it).
// One run prints one table against the targets:
//   - Enter on node 1 of board A to the line at node 1 of board B, against
//     the floor of the same run: node 1 to node 2 of a board without a link
//   - two boards of 16 nodes posting 1,000 lines in all, as fast as their
//     callers can type: every node of both boards has every line once
//   - an idle link's CPU over 10 s and its memory (resident, and the peak
//     over the whole run)
//
//   bar_link_bench [SAMPLES]   latency samples (default 100)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "e2e/linked_board.h"
#include "e2e/mqtt_broker.h"

using namespace std::chrono_literals;

namespace {

// The quick form (make bench QUICK=1) takes fewer samples, smaller boards
// and a shorter idle window.
const int kBurstNodes = bench::FullOrQuick(16, 4);
const int kBurstLines = bench::FullOrQuick(1000, 200);  // in all, over both boards
const double kIdleSeconds = bench::FullOrQuick(10.0, 2.0);

// The links started so far: a failed run ends them, as its exit runs no
// destructor (the nodes end when their ptys close; a link would go on).
std::vector<int> links_running;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "bar_link_bench: %s\n", why.c_str());
  for (int pid : links_running) ::kill(pid, SIGTERM);
  std::exit(1);
}

// A board of `nodes` players in the bar (node n seats Player<n>), linked or
// not, every node started and through its entry display.
class Board {
 public:
  Board(e2e::MqttBroker* broker, const std::string& id, const std::string& name, int nodes)
      : lord_(nodes), id_(id), name_(name) {
    if (broker != nullptr) StartLink(*broker);
    for (int node = 1; node <= nodes; ++node) {
      nodes_.push_back(lord_.Start(node));
      all_.push_back(nodes_.back().get());
      if (!WaitFor(node, bench::LordDirectory::Name(node) + " has entered the bar.", 0, 60s)) {
        Fail("node " + std::to_string(node) + " of " + name + " did not enter");
      }
    }
  }
  ~Board() {
    if (link_ != nullptr) {
      link_->Signal(SIGTERM);
      link_->WaitForExit(15000ms);
    }
  }

  e2e::Process& Node(int node) { return *all_[static_cast<std::size_t>(node - 1)]; }
  const std::vector<e2e::Process*>& all() const { return all_; }
  int size() const { return static_cast<int>(all_.size()); }
  const std::string& name() const { return name_; }
  e2e::Process& link() { return *link_; }

  bool WaitFor(int node, const std::string& text, std::size_t from,
               std::chrono::milliseconds limit) {
    e2e::Process& p = Node(node);
    const auto deadline = bench::Clock::now() + limit;
    while (p.CallerBytes().find(text, from) == std::string::npos) {
      if (bench::Clock::now() > deadline) return false;
      p.WaitUntil([&] { return p.CallerBytes().find(text, from) != std::string::npos; }, 2ms);
      bench::PumpAll(all_);
    }
    return true;
  }

 private:
  // The link as a sysop sets it up, with a rate limit above what the burst
  // sends (the default, 5 lines a second, is for strangers' floods).
  void StartLink(e2e::MqttBroker& broker) {
    e2e::WriteFile(lord_.path() + "/barlink.pass", id_ + "-secret\n");
    ::chmod((lord_.path() + "/barlink.pass").c_str(), 0600);
    e2e::WriteFile(lord_.path() + "/barlink.conf",
                   "broker_host = 127.0.0.1\n"
                   "broker_port = " +
                       std::to_string(broker.port()) +
                       "\n"
                       "username = " +
                       id_ +
                       "\n"
                       "password_file = barlink.pass\n"
                       "network = " +
                       broker.options().network +
                       "\n"
                       "board_id = " +
                       id_ +
                       "\n"
                       "board_name = " +
                       name_ +
                       "\n"
                       "rate_limit = 1000\n"
                       "rate_burst = 1000\n");
    e2e::RunOptions run;
    run.argv = {BARLINK_BINARY};
    run.cwd = lord_.path();
    run.console_on_pty = false;
    link_ = std::make_unique<e2e::Process>(run);
    links_running.push_back(link_->pid());
    const std::string& net = broker.options().network;
    const std::string subscribed =
        "barlink/" + net + "/" + id_ + " 1 " + net + "/whisper/" + id_ + "/+";
    if (!link_->WaitUntil([&] { return broker.log().find(subscribed) != std::string::npos; },
                          15000ms)) {
      Fail("the link of " + name_ + " did not subscribe: " + link_->StderrBytes());
    }
  }

  bench::LordDirectory lord_;
  std::string id_, name_;
  std::unique_ptr<e2e::Process> link_;
  std::vector<std::unique_ptr<e2e::Process>> nodes_;
  std::vector<e2e::Process*> all_;
};

// Types the text at the node's caller and waits for its echo; Enter follows
// separately so that the time from Enter can be taken.
void TypeText(Board& board, int node, const std::string& text) {
  const std::size_t from = board.Node(node).CallerBytes().size();
  board.Node(node).TypeRemote(text);
  if (!board.WaitFor(node, text, from, 10s)) Fail("no echo of " + text);
}

// Enter at node 1 of `from` to the whole line at `to`'s node `at`.
double OnePost(Board& from, Board& to, int at, const std::string& text,
               const std::vector<Board*>& everyone) {
  TypeText(from, 1, text);
  e2e::Process& target = to.Node(at);
  const std::size_t mark = target.CallerBytes().size();
  const auto enter = bench::Clock::now();
  from.Node(1).TypeRemote("\r");
  while (target.CallerBytes().find(text + "\r\n", mark) == std::string::npos) {
    if (bench::MillisSince(enter) > 10000) Fail("line " + text + " did not arrive");
  }
  const double ms = bench::MillisSince(enter);
  // Every node of both boards has the line before the next post, so no two
  // posts overlap; the other boards are read meanwhile.
  for (Board* board : {&from, &to})
    for (int node = 1; node <= board->size(); ++node)
      if (!board->WaitFor(node, text + "\r\n", 0, 10s)) Fail("a node lacks " + text);
  for (Board* board : everyone) bench::PumpAll(board->all());
  return ms;
}

struct Latency {
  std::vector<double> floor, across;
};

Latency MeasureLatency(e2e::MqttBroker& broker, int samples) {
  Board alone(nullptr, "", "Alone", 2);
  Board a(&broker, "boarda", "Board A", 2);
  Board b(&broker, "boardb", "Board B", 2);
  const std::vector<Board*> everyone = {&alone, &a, &b};
  bench::Stage("link: " + std::to_string(samples) +
                   " lines from A to B, each beside one on an unlinked board",
               3 + 0.1 * samples);
  Latency latency;
  // A few posts first, so both links and the broker have warmed up.
  for (int i = 0; i < samples + 5; ++i) {
    const double floor = OnePost(alone, alone, 2, "floor" + std::to_string(1000 + i), everyone);
    const double across = OnePost(a, b, 1, "across" + std::to_string(1000 + i), everyone);
    if (i < 5) continue;
    latency.floor.push_back(floor);
    latency.across.push_back(across);
  }
  return latency;
}

struct Burst {
  long posted = 0, lost = 0, doubled = 0;
  double seconds = 0;
  long link_peak_kib = 0;
  double idle_cpu_percent = 0;
  long idle_rss_kib = 0;
};

Burst MeasureBurst(e2e::MqttBroker& broker) {
  bench::Stage("link: 2 boards of " + std::to_string(kBurstNodes) + " nodes post " +
                   std::to_string(kBurstLines) + " lines, then the links idle",
               kBurstNodes * 1.2 + kBurstLines * 0.004 + kIdleSeconds + 2);
  Board a(&broker, "bursta", "Burst A", kBurstNodes);
  Board b(&broker, "burstb", "Burst B", kBurstNodes);
  std::vector<Board*> boards = {&a, &b};
  // Each caller posts its share of the lines, the next as soon as its
  // own previous line has come back to it.
  struct Poster {
    Board* board;
    int node;
    std::string tag;
    int share, sent = 0;
    std::size_t own_from = 0;
  };
  std::vector<Poster> posters;
  const int count = 2 * kBurstNodes;
  for (int k = 0; k < count; ++k) {
    Board* board = boards[static_cast<std::size_t>(k % 2)];
    const int node = k / 2 + 1;
    posters.push_back({board, node,
                       std::string(k % 2 == 0 ? "a" : "b") + std::to_string(node) + "x",
                       kBurstLines / count + (k < kBurstLines % count ? 1 : 0)});
  }
  auto text_of = [](const Poster& p, int i) { return "burst" + p.tag + std::to_string(1000 + i); };
  auto type_next = [&](Poster& p) {
    p.own_from = p.board->Node(p.node).CallerBytes().size();
    p.board->Node(p.node).TypeRemote(text_of(p, p.sent) + "\r");
    ++p.sent;
  };
  const auto start = bench::Clock::now();
  for (Poster& p : posters) type_next(p);
  for (bool done = false; !done;) {
    done = true;
    for (Board* board : boards) bench::PumpAll(board->all());
    for (Poster& p : posters) {
      const std::string& bytes = p.board->Node(p.node).CallerBytes();
      const bool back =
          bytes.find("] ", p.own_from) != std::string::npos &&
          bytes.find(text_of(p, p.sent - 1) + "\r\n", p.own_from) != std::string::npos &&
          bytes.find(bench::LordDirectory::Name(p.node) + "\x1b", p.own_from) != std::string::npos;
      if (p.sent < p.share) {
        done = false;
        if (back) type_next(p);
      }
    }
    if (bench::MillisSince(start) > 300000) Fail("the burst did not finish");
    std::this_thread::sleep_for(1ms);
  }
  // Every node of both boards has the last line of every poster.
  for (Board* board : boards)
    for (int node = 1; node <= board->size(); ++node)
      for (const Poster& p : posters)
        board->WaitFor(node, text_of(p, p.share - 1) + "\r\n", 0, 60s);
  Burst burst;
  burst.seconds = bench::MillisSince(start) / 1000;
  for (Board* board : boards) {
    for (int node = 1; node <= board->size(); ++node) {
      const std::string shown = e2e::PlainText(board->Node(node).CallerBytes());
      for (const Poster& p : posters) {
        for (int i = 0; i < p.share; ++i) {
          const int times = e2e::Count(shown, "] " + text_of(p, i) + "\r\n");
          if (times == 0) ++burst.lost;
          if (times > 1) burst.doubled += times - 1;
        }
      }
    }
  }
  for (const Poster& p : posters) burst.posted += p.share;

  // The links idle now, with every caller still in the bar.
  std::this_thread::sleep_for(2s);
  for (Board* board : boards) bench::PumpAll(board->all());
  const int pid = a.link().pid();
  const double cpu_before = bench::CpuSeconds(pid);
  const auto idle_start = bench::Clock::now();
  while (bench::MillisSince(idle_start) < kIdleSeconds * 1000) {
    for (Board* board : boards) bench::PumpAll(board->all());
    std::this_thread::sleep_for(50ms);
  }
  burst.idle_cpu_percent =
      100.0 * (bench::CpuSeconds(pid) - cpu_before) / (bench::MillisSince(idle_start) / 1000);
  burst.idle_rss_kib = bench::StatusField(pid, "VmRSS:");
  burst.link_peak_kib =
      std::max(bench::StatusField(pid, "VmHWM:"), bench::StatusField(b.link().pid(), "VmHWM:"));
  return burst;
}

std::string Verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : bench::FullOrQuick(100, 30);
  e2e::MqttBroker broker({.boards = {{"boarda", "boarda-secret"},
                                     {"boardb", "boardb-secret"},
                                     {"bursta", "bursta-secret"},
                                     {"burstb", "burstb-secret"}},
                          .save_every_change = false});
  if (!broker.ready()) Fail("no broker: " + broker.why());

  const Latency latency = MeasureLatency(broker, samples);
  const double floor_median = bench::Percentile(latency.floor, 0.5);
  const double floor_p99 = bench::Percentile(latency.floor, 0.99);
  const double median = bench::Percentile(latency.across, 0.5);
  const double p99 = bench::Percentile(latency.across, 0.99);
  const Burst burst = MeasureBurst(broker);

  bench::Table table;
  table.title = "Link between boards: board A to board B through mosquitto on loopback";
  table.heads = {"figure", "value", "target", ""};
  table.rows.push_back({"local floor, node 1 to node 2 of an unlinked board: median ms",
                        bench::Fixed(floor_median, 2), "", ""});
  table.rows.push_back({"local floor: p99 ms", bench::Fixed(floor_p99, 2), "", ""});
  table.rows.push_back({"across, node 1 of A to node 1 of B: median ms", bench::Fixed(median, 2),
                        "<= " + bench::Fixed(floor_median + 2, 2),
                        Verdict(median <= floor_median + 2)});
  table.rows.push_back({"across: p99 ms", bench::Fixed(p99, 2),
                        "<= " + bench::Fixed(floor_p99 + 5, 2), Verdict(p99 <= floor_p99 + 5)});
  table.rows.push_back({"burst: 2 boards x " + std::to_string(kBurstNodes) + " nodes, lines posted",
                        std::to_string(burst.posted), std::to_string(kBurstLines),
                        Verdict(burst.posted == kBurstLines)});
  table.rows.push_back(
      {"burst: lines lost at any node", std::to_string(burst.lost), "0", Verdict(burst.lost == 0)});
  table.rows.push_back({"burst: lines doubled at any node", std::to_string(burst.doubled), "0",
                        Verdict(burst.doubled == 0)});
  table.rows.push_back({"burst: seconds", bench::Fixed(burst.seconds, 2), "", ""});
  table.rows.push_back({"idle link: % of one core over " + bench::Fixed(kIdleSeconds, 0) + " s",
                        bench::Fixed(burst.idle_cpu_percent, 3), "<= 0.1",
                        Verdict(burst.idle_cpu_percent <= 0.1)});
  table.rows.push_back({"idle link: resident MiB",
                        bench::Fixed(static_cast<double>(burst.idle_rss_kib) / 1024, 2), "<= 8",
                        Verdict(burst.idle_rss_kib <= 8L * 1024)});
  table.rows.push_back({"link: peak resident MiB over the burst",
                        bench::Fixed(static_cast<double>(burst.link_peak_kib) / 1024, 2), "<= 8",
                        Verdict(burst.link_peak_kib <= 8L * 1024)});
  table.Print();
  return 0;
}
