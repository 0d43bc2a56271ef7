// bar_link_bench pair [SAMPLES]: two linked boards through mosquitto on
// loopback (persistence on, saved as a sysop's broker saves it):
//   - Enter on node 1 of board A to the line at node 1 of board B, against
//     the floor of the same run: node 1 to node 2 of a board without a link
//     (SAMPLES of each, default 100)
//   - two boards of 16 nodes posting 1,000 lines in all, as fast as their
//     callers can type: every node of both boards has every line once
//   - an idle link's CPU over 10 s and its memory (resident, and the peak
//     over the whole run)
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bar_link/benchmarks.h"
#include "bar_link/link_support.h"

using namespace std::chrono_literals;

namespace bar_link {
namespace {

// The quick form (make bench QUICK=1) takes smaller boards and a shorter
// idle window.
const int kBurstNodes = bench::FullOrQuick(16, 4);
const int kBurstLines = bench::FullOrQuick(1000, 200);  // in all, over both boards
const double kIdleSeconds = bench::FullOrQuick(10.0, 2.0);

// A rate limit above what the burst sends (the default, 5 lines a second,
// is for strangers' floods).
const std::vector<std::string> kRaisedRate = {"rate_limit = 1000", "rate_burst = 1000"};

struct Latency {
  std::vector<double> floor, across;
};

Latency MeasureLatency(e2e::MqttBroker& broker, int samples) {
  Board alone(nullptr, "", "Alone", 2);
  Board a(&broker, "boarda", "Board A", 2, kRaisedRate);
  Board b(&broker, "boardb", "Board B", 2, kRaisedRate);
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
  Board a(&broker, "bursta", "Burst A", kBurstNodes, kRaisedRate);
  Board b(&broker, "burstb", "Burst B", kBurstNodes, kRaisedRate);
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
    PumpBoards(boards);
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
  PumpBoards(boards);
  const int pid = a.link().pid();
  const double cpu_before = bench::CpuSeconds(pid);
  const auto idle_start = bench::Clock::now();
  while (bench::MillisSince(idle_start) < kIdleSeconds * 1000) {
    PumpBoards(boards);
    std::this_thread::sleep_for(50ms);
  }
  burst.idle_cpu_percent =
      100.0 * (bench::CpuSeconds(pid) - cpu_before) / (bench::MillisSince(idle_start) / 1000);
  burst.idle_rss_kib = bench::StatusField(pid, "VmRSS:");
  burst.link_peak_kib =
      std::max(bench::StatusField(pid, "VmHWM:"), bench::StatusField(b.link().pid(), "VmHWM:"));
  return burst;
}

}  // namespace

void Pair(int samples) {
  e2e::MqttBroker broker({.boards = Accounts({"boarda", "boardb", "bursta", "burstb"}),
                          .save_every_change = false,
                          .tie_client_ids = true});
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
}

}  // namespace bar_link
