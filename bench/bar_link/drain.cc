// bar_link_bench drain [SECONDS]: the backlog of an outage. Two linked
// boards of two nodes with the shipped rate limit and burst; the broker is
// stopped, and for SECONDS board A's callers post at the network's rate
// (the shipped rate_limit), so A's link holds SECONDS x rate lines when the
// broker is back. Then every node of board B is watched until it has every
// line or nothing more arrives: lines lost, doubled and out of order, and
// the drain's time (A's link connected again to the last line's arrival)
// against backlog / rate. Both links try the broker every 2 s at most
// (reconnect_max), so the drain, not the wait between tries, is measured,
// and neither link comes back long after the other.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bar_link/benchmarks.h"
#include "bar_link/link_support.h"
#include "barlink/link_config.h"

using namespace std::chrono_literals;

namespace bar_link {
namespace {

const std::vector<std::string> kSettings = {"reconnect_max = 2"};
// Nothing arriving for this long after the link is back ends the watch.
constexpr double kQuietMs = 15000;
constexpr int kFirstNumber = 10000;

std::string Text(int k) { return "drain" + std::to_string(kFirstNumber + k); }

// What one node of board B shows of the backlog, read as it comes.
struct Receiver {
  e2e::Process* node = nullptr;
  std::size_t scanned = 0;
  std::vector<int> times;        // by line: how often shown
  std::vector<double> first_ms;  // by line: its first arrival, ms after the start
  int out_of_order = 0;
  int highest = -1;

  // Reads on from where the last call stopped; true when a line arrived.
  bool Scan(double now_ms) {
    const std::string& bytes = node->CallerBytes();
    bool arrived = false;
    for (;;) {
      const std::size_t at = bytes.find("drain", scanned);
      if (at == std::string::npos) {
        scanned = std::max(scanned, bytes.size() > 16 ? bytes.size() - 16 : 0);
        return arrived;
      }
      const std::size_t end = bytes.find("\r\n", at);
      if (end == std::string::npos) {
        scanned = at;
        return arrived;
      }
      scanned = end + 2;
      const int k = std::atoi(bytes.c_str() + at + 5) - kFirstNumber;
      if (k < 0 || k >= static_cast<int>(times.size()) || bytes.compare(at, end - at, Text(k)) != 0)
        continue;
      if (times[static_cast<std::size_t>(k)]++ == 0) first_ms[static_cast<std::size_t>(k)] = now_ms;
      if (k < highest) ++out_of_order;
      highest = std::max(highest, k);
      arrived = true;
    }
  }
};

// Waits until the link's log holds the text `times` times, pumping both
// boards; the moment it showed.
bench::Clock::time_point WaitForLog(Board& board, const std::string& text, int times,
                                    const std::vector<Board*>& everyone) {
  const auto start = bench::Clock::now();
  while (e2e::Count(board.LinkLog(), text) < times) {
    if (bench::MillisSince(start) > 120000) Fail(board.name() + "'s link never logged " + text);
    PumpBoards(everyone);
    board.link().WaitUntil([] { return false; }, 1ms);
  }
  return bench::Clock::now();
}

// The sum of the counts a log gives in lines "... sent more than R lines a
// second: N dropped".
long DroppedByLimit(const std::string& log) {
  long dropped = 0;
  for (std::size_t at = log.find(" lines a second: "); at != std::string::npos;
       at = log.find(" lines a second: ", at + 1)) {
    dropped += std::atol(log.c_str() + at + 17);
  }
  return dropped;
}

}  // namespace

void Drain(int seconds) {
  const barlink::LinkConfig shipped;
  const int rate = shipped.rateLimit;
  const int backlog = seconds * rate;
  e2e::MqttBroker broker({.boards = Accounts({"draina", "drainb"}),
                          .save_every_change = false,
                          .tie_client_ids = true});
  if (!broker.ready()) Fail("no broker: " + broker.why());
  bench::Stage("drain: two linked boards of 2 nodes", 4);
  Board a(&broker, "draina", "Drain A", 2, kSettings);
  Board b(&broker, "drainb", "Drain B", 2, kSettings);
  const std::vector<Board*> everyone = {&a, &b};
  OnePost(a, b, 1, "drainwarm", everyone);

  bench::Stage("drain: the broker away for " + std::to_string(seconds) + " s while board A posts " +
                   std::to_string(backlog) + " lines",
               seconds + 1);
  const std::string connected = "barlink: connected to";
  const int a_connections = e2e::Count(a.LinkLog(), connected);
  const int b_connections = e2e::Count(b.LinkLog(), connected);
  broker.Stop();
  WaitForLog(a, "barlink: lost the broker", 1, everyone);
  WaitForLog(b, "barlink: lost the broker", 1, everyone);
  const auto away = bench::Clock::now();
  std::vector<std::size_t> own_from(static_cast<std::size_t>(backlog));
  for (int k = 0; k < backlog; ++k) {
    while (bench::MillisSince(away) < 1000.0 * k / rate) {
      PumpBoards(everyone);
      a.Node(1).WaitUntil([] { return false; }, 1ms);
    }
    const int poster = k % 2 + 1;
    TypeText(a, poster, Text(k));
    own_from[static_cast<std::size_t>(k)] = a.Node(poster).CallerBytes().size();
    a.Node(poster).TypeRemote("\r");
  }
  while (bench::MillisSince(away) < 1000.0 * seconds) {
    PumpBoards(everyone);
    a.Node(1).WaitUntil([] { return false; }, 1ms);
  }
  // Posted: the poster was shown its own line, which a node shows only once
  // the link's outbox has it.
  int posted = 0;
  for (int k = 0; k < backlog; ++k) {
    if (a.WaitFor(k % 2 + 1, Text(k) + "\r\n", own_from[static_cast<std::size_t>(k)], 5s)) ++posted;
  }

  bench::Stage("drain: the broker back, the backlog drains", 2.0 * backlog / rate + 5);
  if (!broker.Start()) Fail("the broker did not start again: " + broker.why());
  const auto back = bench::Clock::now();
  std::vector<Receiver> receivers;
  for (e2e::Process* node : b.all()) {
    Receiver r;
    r.node = node;
    r.times.assign(static_cast<std::size_t>(backlog), 0);
    r.first_ms.assign(static_cast<std::size_t>(backlog), 0);
    receivers.push_back(std::move(r));
  }
  double a_back_ms = -1, b_back_ms = -1, last_arrival_ms = -1;
  for (;;) {
    const double now = bench::MillisSince(back);
    bool all = true;
    for (Receiver& r : receivers) {
      if (r.Scan(now)) last_arrival_ms = now;
      all = all && std::count(r.times.begin(), r.times.end(), 0) == 0;
    }
    if (a_back_ms < 0 && e2e::Count(a.LinkLog(), connected) > a_connections) a_back_ms = now;
    if (b_back_ms < 0 && e2e::Count(b.LinkLog(), connected) > b_connections) b_back_ms = now;
    if (all) break;
    if (a_back_ms >= 0 && now - std::max(a_back_ms, last_arrival_ms) > kQuietMs) break;
    if (now > 60000 + 3000.0 * backlog / rate) break;
    bench::PumpAll(a.all());
    b.Node(1).WaitUntil([] { return false; }, 1ms);
  }

  int lost = 0, doubled = 0, out_of_order = 0;
  for (int k = 0; k < backlog; ++k) {
    bool missing = false;
    for (const Receiver& r : receivers) {
      const int times = r.times[static_cast<std::size_t>(k)];
      missing = missing || times == 0;
      doubled += std::max(0, times - 1);
    }
    lost += missing ? 1 : 0;
  }
  for (const Receiver& r : receivers) out_of_order += r.out_of_order;
  const double expected_s = static_cast<double>(backlog) / rate;
  const double drain_s =
      a_back_ms >= 0 && last_arrival_ms >= a_back_ms ? (last_arrival_ms - a_back_ms) / 1000 : 0;
  const double off = 100.0 * (drain_s - expected_s) / expected_s;
  std::string queued = "not logged";
  if (const std::size_t at = a.LinkLog().find("barlink: queued "); at != std::string::npos) {
    queued = std::to_string(std::atoi(a.LinkLog().c_str() + at + 16));
  }

  bench::Table table;
  table.title = "Drain: a " + std::to_string(seconds) +
                " s broker outage's backlog, shipped rate limit (" + std::to_string(rate) +
                " lines/s, burst " + std::to_string(shipped.rateBurst) + "), 2 nodes on board B";
  table.heads = {"figure", "value", "target", ""};
  table.rows.push_back({"lines posted on board A while the broker was away", std::to_string(posted),
                        std::to_string(backlog), Verdict(posted == backlog)});
  table.rows.push_back({"the same, as board A's link logged it", queued, "", ""});
  table.rows.push_back({"A's link connected again: s after the broker",
                        a_back_ms < 0 ? "never" : bench::Fixed(a_back_ms / 1000, 2), "", ""});
  table.rows.push_back({"B's link connected again: s after the broker",
                        b_back_ms < 0 ? "never" : bench::Fixed(b_back_ms / 1000, 2), "", ""});
  table.rows.push_back(
      {"lines lost (missing at a node of B)", std::to_string(lost), "0", Verdict(lost == 0)});
  table.rows.push_back({"lines doubled (at nodes of B, in all)", std::to_string(doubled), "0",
                        Verdict(doubled == 0)});
  table.rows.push_back({"lines out of order (at nodes of B, in all)", std::to_string(out_of_order),
                        "0", Verdict(out_of_order == 0)});
  table.rows.push_back({"dropped by B's rate limit (its log)",
                        std::to_string(DroppedByLimit(b.LinkLog())), "0", ""});
  table.rows.push_back(
      {"drain: A connected to the last line at B, s", bench::Fixed(drain_s, 2),
       bench::Fixed(expected_s * 0.9, 1) + " .. " + bench::Fixed(expected_s * 1.1, 1),
       Verdict(off >= -10 && off <= 10)});
  table.rows.push_back({"drain against backlog / rate, %", bench::Fixed(off, 1), "+-10", ""});
  table.Print();
}

}  // namespace bar_link
