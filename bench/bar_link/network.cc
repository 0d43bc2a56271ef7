// bar_link_bench network [SAMPLES]: eight boards of four nodes on one
// broker, every link with the shipped settings. Node 1 of each board in
// turn posts a line; it is timed from the Enter to its arrival at each node
// of the seven other boards, and the figure of a line is the time until the
// last of those 28 nodes has it (the whole network has heard it). Beside
// it, in the same run, the floor: node 1 to node 2 of an unlinked board.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bar_link/benchmarks.h"
#include "bar_link/link_support.h"

using namespace std::chrono_literals;

namespace bar_link {
namespace {

constexpr int kBoards = 8;
constexpr int kNodesPerBoard = 4;
// A board posts at most this often, below the shipped rate limit (5 lines a
// second from each board), so no line of the run waits on it and the
// figures are the link's, not the limit's.
constexpr double kBoardSpacingMs = 250;
// A line not at every node after this long is counted lost.
constexpr double kLostAfterMs = 10000;

struct Arrivals {
  double last_ms = 0;        // the last of the other boards' nodes
  std::vector<double> each;  // every node that had it, ms from the Enter
  int missing = 0;           // nodes that had not got it within kLostAfterMs
};

// Node 1 of `from` posts the text; every node of every other board is
// watched for it (all boards pumped meanwhile), then the poster's own board
// is waited for so that no two posts overlap.
Arrivals PostToAll(Board& from, const std::vector<Board*>& everyone, const std::string& text) {
  TypeText(from, 1, text);
  struct Watch {
    e2e::Process* node;
    std::size_t mark;
    bool seen = false;
  };
  std::vector<Watch> watches;
  for (Board* board : everyone) {
    if (board == &from || board->id().empty()) continue;
    for (e2e::Process* node : board->all()) watches.push_back({node, node->CallerBytes().size()});
  }
  const std::string line = text + "\r\n";
  Arrivals arrivals;
  const auto enter = bench::Clock::now();
  from.Node(1).TypeRemote("\r");
  for (std::size_t left = watches.size(); left > 0;) {
    for (Watch& watch : watches) {
      if (watch.seen || watch.node->CallerBytes().find(line, watch.mark) == std::string::npos)
        continue;
      watch.seen = true;
      --left;
      arrivals.each.push_back(bench::MillisSince(enter));
    }
    if (left > 0 && bench::MillisSince(enter) > kLostAfterMs) {
      arrivals.missing = static_cast<int>(left);
      break;
    }
    bench::PumpAll(from.all());
  }
  arrivals.last_ms = arrivals.each.empty() ? 0 : arrivals.each.back();
  for (int node = 1; node <= from.size(); ++node) {
    if (!from.WaitFor(node, line, 0, 10s)) Fail("node " + std::to_string(node) + " lacks " + text);
  }
  PumpBoards(everyone);
  return arrivals;
}

}  // namespace

void Network(int samples) {
  std::vector<std::string> ids;
  for (int b = 1; b <= kBoards; ++b) ids.push_back("net" + std::to_string(b));
  e2e::MqttBroker broker(
      {.boards = Accounts(ids), .save_every_change = false, .tie_client_ids = true});
  if (!broker.ready()) Fail("no broker: " + broker.why());
  bench::Stage("network: " + std::to_string(kBoards) + " boards of " +
                   std::to_string(kNodesPerBoard) + " nodes and an unlinked one of 2",
               2 + 0.6 * kBoards);
  Board alone(nullptr, "", "Alone", 2);
  std::vector<std::unique_ptr<Board>> owned;
  std::vector<Board*> everyone = {&alone};
  for (int b = 1; b <= kBoards; ++b) {
    owned.push_back(std::make_unique<Board>(&broker, ids[static_cast<std::size_t>(b - 1)],
                                            "Board " + std::to_string(b), kNodesPerBoard));
    everyone.push_back(owned.back().get());
  }
  bench::Stage("network: " + std::to_string(samples) +
                   " lines, each from one board to all others, beside one on the unlinked board",
               2 + 0.15 * samples);
  std::vector<double> floor, last, each;
  long missing = 0;
  std::vector<bench::Clock::time_point> posted(kBoards, bench::Clock::now());
  // The first round warms every link and the broker up.
  for (int i = 0; i < samples + kBoards; ++i) {
    const int b = i % kBoards;
    Board& from = *owned[static_cast<std::size_t>(b)];
    const double f = OnePost(alone, alone, 2, "floor" + std::to_string(1000 + i), everyone);
    while (bench::MillisSince(posted[static_cast<std::size_t>(b)]) < kBoardSpacingMs) {
      PumpBoards(everyone);
    }
    posted[static_cast<std::size_t>(b)] = bench::Clock::now();
    const Arrivals a = PostToAll(from, everyone, "network" + std::to_string(1000 + i));
    if (i < kBoards) continue;
    floor.push_back(f);
    missing += a.missing;
    if (a.missing == 0) last.push_back(a.last_ms);
    each.insert(each.end(), a.each.begin(), a.each.end());
  }

  const double floor_median = bench::Percentile(floor, 0.5);
  const double floor_p99 = bench::Percentile(floor, 0.99);
  const double median = bench::Percentile(last, 0.5);
  const double p99 = bench::Percentile(last, 0.99);
  const int others = (kBoards - 1) * kNodesPerBoard;
  bench::Table table;
  table.title = "Network: " + std::to_string(kBoards) + " boards x " +
                std::to_string(kNodesPerBoard) +
                " nodes on one mosquitto on loopback, shipped link settings";
  table.heads = {"figure", "value", "target", ""};
  table.rows.push_back({"local floor, node 1 to node 2 of an unlinked board: median ms",
                        bench::Fixed(floor_median, 2), "", ""});
  table.rows.push_back({"local floor: p99 ms", bench::Fixed(floor_p99, 2), "", ""});
  table.rows.push_back({"a line to the last of the " + std::to_string(others) +
                            " nodes of the other boards: median ms",
                        bench::Fixed(median, 2), "<= " + bench::Fixed(floor_median + 2, 2),
                        Verdict(median <= floor_median + 2)});
  table.rows.push_back({"the same: p99 ms", bench::Fixed(p99, 2),
                        "<= " + bench::Fixed(floor_p99 + 5, 2), Verdict(p99 <= floor_p99 + 5)});
  table.rows.push_back({"each delivery to a node of another board: median ms",
                        bench::Fixed(bench::Percentile(each, 0.5), 2), "", ""});
  table.rows.push_back(
      {"each delivery: p99 ms", bench::Fixed(bench::Percentile(each, 0.99), 2), "", ""});
  table.rows.push_back({"lines posted", std::to_string(samples), "", ""});
  table.rows.push_back({"deliveries missing after " + bench::Fixed(kLostAfterMs / 1000, 0) + " s",
                        std::to_string(missing), "0", Verdict(missing == 0)});
  table.Print();
}

}  // namespace bar_link
