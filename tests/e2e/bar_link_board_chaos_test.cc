// Two linked boards of eight nodes each, every link with the shipped
// settings, chatting at a raised rate while nodes, links and the broker die
// at random moments: nodes SIGKILLed (and started again at once, as a
// caller who calls back), links SIGKILLed (started again at once, as a
// service manager does) and the broker stopped or killed (started again a
// few seconds later, its persistence on). Every line a node posted reaches
// every node of the other board that was in the bar when it was typed and
// still is at the end, once; no node shows a line twice; no node shows a
// line that is not one of those typed, or in another form than its
// board's.
//
// The schedule is drawn from a seed, printed at the start;
// QUORBAR_CHAOS_SEED=N runs that schedule again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "e2e/bar_crowd.h"
#include "e2e/linked_board.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNodes = 8;
constexpr Millis kChaos = 60000ms;
// Each board posts this many lines a second, far above a chat and below the
// shipped rate limit (5), so the backlog of each outage drains while the
// posting goes on.
constexpr int kLinesPerSecond = 3;
constexpr int kNodeKills = 10;
constexpr int kLinkKills = 6;
constexpr int kBrokerOutages = 4;  // stops and kills by turns
// A typed line that its poster has not been shown after this long is given
// up on (it counts as never posted).
constexpr Millis kPostBound = 15000ms;
// What the last lines may take to arrive after the chaos.
constexpr Millis kSettleBound = 40000ms;

std::int64_t Ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

struct Line {
  int board = 0;
  int seat = 0;
  std::string text;
  Clock::time_point typed;
  bool posted = false;  // its poster was shown it, so the link's outbox has it
};

// One run of a node: from its start to its kill or the end of the test.
struct NodeRun {
  std::unique_ptr<Process> process;
  CallerLines reader;
  bool in = false;  // its caller was shown his own arrival
  Clock::time_point entered;
  bool killed = false;
  std::map<std::string, int> shown;  // chat text -> how often shown
  std::vector<std::string> garbled;
};

struct Seat {
  std::vector<std::unique_ptr<NodeRun>> runs;
  int awaiting = -1;  // the line typed and not yet shown back, or -1
  NodeRun& now() { return *runs.back(); }
};

struct Side {
  std::unique_ptr<LinkedBoard> board;
  std::string prefix;  // of its players' names
  std::string tag;     // of its lines' texts
  std::vector<Seat> seats;
  int lines = 0;
  int next_seat = 0;
  std::string link_logs;  // of the link's runs killed so far
};

struct Event {
  enum Kind { kNodeKill, kLinkKill, kBrokerStop, kBrokerKill, kBrokerStart } kind;
  Millis at;
  int board = 0;
  int seat = 0;
};

class BarLinkBoardChaosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!broker_.ready()) GTEST_SKIP() << broker_.why();
    const char* seed = std::getenv("QUORBAR_CHAOS_SEED");
    seed_ = seed != nullptr ? std::strtoull(seed, nullptr, 10) : std::random_device()();
    std::printf("chaos seed %llu (QUORBAR_CHAOS_SEED=%llu runs it again)\n",
                static_cast<unsigned long long>(seed_), static_cast<unsigned long long>(seed_));
    sides_[0].board = std::make_unique<LinkedBoard>(broker_, "alpha", "Alpha Tavern", kNodes);
    sides_[0].prefix = "Al";
    sides_[0].tag = "a";
    sides_[1].board = std::make_unique<LinkedBoard>(broker_, "beta", "Beta Den", kNodes);
    sides_[1].prefix = "Be";
    sides_[1].tag = "b";
    for (Side& side : sides_) {
      ASSERT_TRUE(side.board->StartLink()) << side.board->LinkLog() << broker_.log();
      side.seats.resize(kNodes);
      for (int seat = 0; seat < kNodes; ++seat) {
        ASSERT_NO_FATAL_FAILURE(Visit(side, seat));
        Start(side, seat);
      }
    }
    ASSERT_TRUE(Pump([&] { return EveryoneIn(); }, 60000ms)) << Describe();
  }

  // Player <prefix><nn> online on node nn + 1's seat, with a remote caller
  // whose drop file says RIP (which spares each start the graphics probe).
  static void Visit(Side& side, int seat) {
    LinkedBoard& board = *side.board;
    const std::string node = std::to_string(seat + 1);
    const std::string drop = board.File("drop" + node);
    ASSERT_TRUE(::mkdir(drop.c_str(), 0755) == 0) << drop;
    ASSERT_EQ(RunLordsim({"visit", board.lord().path(), "--node", node, "--record",
                          std::to_string(seat), "--name", Name(side, seat)}),
              "");
    ASSERT_EQ(RunLordsim({"dropfile", drop, "--name", "Caller " + node, "--graphics", "RIP"}), "");
    ASSERT_EQ(RunLordsim({"remote", board.lord().path(), "--node", node, "--drop", drop}), "");
  }

  static std::string Name(const Side& side, int seat) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d", side.prefix.c_str(), seat + 1);
    return name;
  }

  // A new run of the seat's node, as LORD starts it; not waited for.
  static void Start(Side& side, int seat) {
    RunOptions run;
    run.argv = {LORDSIM_BINARY,
                "run",
                side.board->lord().path(),
                "--node",
                std::to_string(seat + 1),
                "--quorbar",
                QUORBAR_BINARY};
    run.com1_on_pty = true;
    auto fresh = std::make_unique<NodeRun>();
    fresh->process = std::make_unique<Process>(run);
    side.seats[static_cast<std::size_t>(seat)].runs.push_back(std::move(fresh));
  }

  bool EveryoneIn() {
    for (Side& side : sides_)
      for (Seat& seat : side.seats)
        if (!seat.now().in) return false;
    return true;
  }

  // Reads what every living run showed since the last look, and what is
  // due, until the predicate holds or the time is up.
  bool Pump(const std::function<bool()>& predicate, Millis bound) {
    const auto deadline = Clock::now() + bound;
    std::size_t turn = 0;
    for (;;) {
      ReadAll();
      if (predicate()) return true;
      if (Clock::now() >= deadline) return false;
      Side& side = sides_[turn % 2];
      side.seats[(turn / 2) % kNodes].now().process->WaitUntil([] { return false; }, 1ms);
      ++turn;
    }
  }

  void ReadAll() {
    for (int b = 0; b < 2; ++b) {
      for (int s = 0; s < kNodes; ++s) {
        Seat& seat = sides_[b].seats[static_cast<std::size_t>(s)];
        Read(b, s, seat.now());
        if (seat.awaiting >= 0 && Clock::now() - lines_[seat.awaiting].typed > kPostBound) {
          ++given_up_;
          seat.awaiting = -1;
        }
      }
    }
  }

  // Each chat line a run shows is counted by its text, once it is one of
  // the forms a line typed can take there: "[<name>] <text>" from its own
  // board, "[<name>@<board name>] <text>" from the other.
  void Read(int b, int s, NodeRun& run) {
    for (const std::string& shown : run.reader.Take(*run.process)) {
      if (!run.in && shown == Name(sides_[b], s) + " has entered the bar.") {
        run.in = true;
        run.entered = Clock::now();
      }
      const std::size_t at = shown.find("chaos ");
      if (at == std::string::npos) continue;
      const std::string text = shown.substr(at);
      const auto known = by_text_.find(text);
      if (known == by_text_.end()) {
        run.garbled.push_back(shown);
        continue;
      }
      const Line& line = lines_[known->second];
      const Side& from = sides_[line.board];
      const std::string name = Name(from, line.seat);
      if (shown == text && line.board == b && line.seat == s) continue;  // the typing's echo
      const std::string expected = line.board == b
                                       ? "[" + name + "] " + text
                                       : "[" + name + "@" + from.board->name() + "] " + text;
      if (shown != expected) {
        run.garbled.push_back(shown);
        continue;
      }
      ++run.shown[text];
      Seat& seat = sides_[b].seats[static_cast<std::size_t>(s)];
      if (line.board == b && line.seat == s && seat.awaiting == known->second) {
        lines_[known->second].posted = true;
        seat.awaiting = -1;
      }
    }
  }

  // The board's next line, from the next seat in turn that is in the bar
  // and not still posting; false when no seat is free.
  bool TypeNext(int b) {
    Side& side = sides_[b];
    for (int tries = 0; tries < kNodes; ++tries) {
      const int s = side.next_seat;
      side.next_seat = (side.next_seat + 1) % kNodes;
      Seat& seat = side.seats[static_cast<std::size_t>(s)];
      if (!seat.now().in || seat.awaiting >= 0) continue;
      char text[32];
      std::snprintf(text, sizeof text, "chaos %s%d %04d", side.tag.c_str(), s + 1, ++side.lines);
      lines_.push_back({b, s, text, Clock::now()});
      by_text_[text] = static_cast<int>(lines_.size() - 1);
      seat.awaiting = static_cast<int>(lines_.size() - 1);
      seat.now().process->TypeRemote(std::string(text) + "\r");
      return true;
    }
    return false;
  }

  // The schedule: outages spread over the run with a few seconds' jitter
  // (each 2 to 4 s long, so its backlog drains before the next), the kills
  // at random moments.
  std::vector<Event> Schedule() {
    std::mt19937_64 random(seed_);
    auto between = [&](std::int64_t low, std::int64_t high) {
      return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    std::vector<Event> events;
    const std::int64_t span = kChaos.count();
    std::vector<std::int64_t> back;
    for (int i = 0; i < kBrokerOutages; ++i) {
      const std::int64_t at = span * (2 * i + 1) / (2 * kBrokerOutages) + between(-2000, 2000);
      events.push_back({i % 2 == 0 ? Event::kBrokerStop : Event::kBrokerKill, Millis(at)});
      back.push_back(at + between(2000, 4000));
      events.push_back({Event::kBrokerStart, Millis(back.back())});
    }
    // Half the link kills come while the backlog of an outage is on its way
    // (a link killed while it sends or receives), the rest at any moment.
    for (int i = 0; i < kLinkKills; ++i) {
      const std::int64_t at =
          i % 2 == 0 ? back[static_cast<std::size_t>(i / 2) % back.size()] + between(1000, 4000)
                     : between(1000, span - 3000);
      events.push_back({Event::kLinkKill, Millis(at), (i / 2 + i % 2) % 2});
    }
    for (int i = 0; i < kNodeKills; ++i) {
      events.push_back({Event::kNodeKill, Millis(between(1000, span - 3000)),
                        static_cast<int>(between(0, 1)), static_cast<int>(between(0, kNodes - 1))});
    }
    std::sort(events.begin(), events.end(),
              [](const Event& x, const Event& y) { return x.at < y.at; });
    return events;
  }

  void Apply(const Event& event, std::int64_t at_ms) {
    static const char* const kWhat[] = {"node killed", "link killed", "broker stopped",
                                        "broker killed", "broker started"};
    std::string what = kWhat[event.kind];
    if (event.kind == Event::kNodeKill) what = Name(sides_[event.board], event.seat) + " " + what;
    if (event.kind == Event::kLinkKill) what = sides_[event.board].board->id() + " " + what;
    timeline_ += std::to_string(at_ms) + " ms: " + what + "\n";
    switch (event.kind) {
      case Event::kNodeKill: {
        Side& side = sides_[event.board];
        Seat& seat = side.seats[static_cast<std::size_t>(event.seat)];
        NodeRun& run = seat.now();
        run.process->Signal(SIGKILL);
        run.process->WaitForExit(5000ms);
        Read(event.board, event.seat, run);
        run.killed = true;
        seat.awaiting = -1;
        Start(side, event.seat);
        ++node_kills_;
        break;
      }
      case Event::kLinkKill:
        sides_[event.board].link_logs += sides_[event.board].board->LinkLog() + "(killed)\n";
        sides_[event.board].board->KillLink();
        sides_[event.board].board->StartLinkProcess();
        ++link_kills_;
        break;
      case Event::kBrokerStop:
        broker_.Stop();
        ++broker_stops_;
        break;
      case Event::kBrokerKill:
        broker_.Kill();
        ++broker_kills_;
        break;
      case Event::kBrokerStart:
        ASSERT_TRUE(broker_.Start()) << broker_.why();
        break;
    }
  }

  // A line of board `from` is owed to the run of the other board when it
  // was posted after the run was in the bar and the run lives to the end.
  bool Owed(const Line& line, const NodeRun& run) const {
    return line.posted && run.in && !run.killed && run.entered < line.typed;
  }

  // Every line owed to a run has reached it.
  bool AllOwedShown() {
    for (int b = 0; b < 2; ++b)
      for (Seat& seat : sides_[b].seats)
        for (const Line& line : lines_)
          if (line.board != b && Owed(line, seat.now()) && seat.now().shown[line.text] == 0)
            return false;
    return true;
  }

  std::string Describe() {
    std::string text;
    for (Side& side : sides_) {
      text += side.board->name() + ": " + std::to_string(side.lines) + " lines typed;";
      for (int s = 0; s < kNodes; ++s) {
        const Seat& seat = side.seats[static_cast<std::size_t>(s)];
        text += " " + Name(side, s) + (seat.runs.back()->in ? "" : " (not in)");
      }
      text += "\n--- link log ---\n" + side.link_logs + side.board->LinkLog();
    }
    return text;
  }

  MqttBroker broker_{{.boards = {{"alpha", LinkedBoard::Password("alpha")},
                                 {"beta", LinkedBoard::Password("beta")}}}};
  Side sides_[2];
  std::vector<Line> lines_;
  std::map<std::string, int> by_text_;
  std::string timeline_;  // what was done when, for a failure's message
  Clock::time_point start_;
  std::uint64_t seed_ = 0;
  int given_up_ = 0;
  int node_kills_ = 0, link_kills_ = 0, broker_stops_ = 0, broker_kills_ = 0;
};

TEST_F(BarLinkBoardChaosTest, KillsAndOutagesLoseNothingAndDoubleNothing) {
  const std::vector<Event> events = Schedule();
  std::size_t next_event = 0;
  const auto start = Clock::now();
  start_ = start;
  Clock::time_point next_post[2] = {start, start};
  const Millis spacing(1000 / kLinesPerSecond);
  bool fine = true;
  Pump(
      [&] {
        const auto now = Clock::now();
        for (; next_event < events.size() && now - start >= events[next_event].at; ++next_event) {
          Apply(events[next_event], Ms(now - start));
          if (::testing::Test::HasFatalFailure()) return fine = false, true;
        }
        for (int b = 0; b < 2; ++b) {
          if (now >= next_post[b] && TypeNext(b)) next_post[b] += spacing;
          if (now - next_post[b] > spacing) next_post[b] = now;  // no catching up after a wait
        }
        return now - start >= kChaos && next_event == events.size();
      },
      kChaos + 10000ms);
  ASSERT_TRUE(fine);
  ASSERT_TRUE(broker_.running());

  // The nodes started last are in, then every owed line arrives; a last
  // line from each board, typed after all of them, comes behind anything
  // still on its way (a board's lines keep their order), doubles included.
  ASSERT_TRUE(Pump([&] { return EveryoneIn(); }, 30000ms)) << Describe();
  Pump([&] { return AllOwedShown(); }, kSettleBound);
  for (int b = 0; b < 2; ++b) {
    ASSERT_TRUE(Pump([&] { return sides_[b].seats[0].awaiting < 0; }, kPostBound));
    sides_[b].next_seat = 0;
    ASSERT_TRUE(TypeNext(b));
  }
  const Line& last_a = lines_[lines_.size() - 2];
  const Line& last_b = lines_.back();
  Pump(
      [&] {
        for (int b = 0; b < 2; ++b) {
          const Line& last = b == 0 ? last_b : last_a;
          for (Seat& seat : sides_[b].seats)
            if (seat.now().shown[last.text] == 0) return false;
        }
        return true;
      },
      30000ms);

  long owed = 0, lost = 0, doubled = 0, garbled = 0, posted = 0;
  std::string lacking, twice, unknown;  // the first faults of each kind
  auto note = [](std::string& faults, const std::string& fault) {
    if (faults.size() < 2000) faults += fault + "\n";
  };
  for (const Line& line : lines_) posted += line.posted ? 1 : 0;
  for (int b = 0; b < 2; ++b) {
    for (int s = 0; s < kNodes; ++s) {
      Seat& seat = sides_[b].seats[static_cast<std::size_t>(s)];
      for (std::size_t r = 0; r < seat.runs.size(); ++r) {
        NodeRun& run = *seat.runs[r];
        const std::string who = Name(sides_[b], s) + " run " + std::to_string(r + 1);
        for (const std::string& shown : run.garbled) note(unknown, who + ": " + shown), ++garbled;
        for (const auto& [text, times] : run.shown) {
          if (times > 1) note(twice, who + " " + std::to_string(times) + " times: " + text);
          doubled += std::max(0, times - 1);
        }
        for (const Line& line : lines_) {
          if (line.board == b || !Owed(line, run)) continue;
          ++owed;
          if (run.shown[line.text] != 0) continue;
          note(lacking, who + " lacks " + line.text + " (typed at " +
                            std::to_string(Ms(line.typed - start_)) + " ms)");
          ++lost;
        }
      }
    }
  }
  std::printf(
      "chaos: %d node kills, %d link kills, %d broker stops, %d broker kills; %zu lines typed, "
      "%ld posted, %d given up; %ld deliveries owed to the other board: %ld lost, %ld doubled, "
      "%ld garbled; %lld s\n",
      node_kills_, link_kills_, broker_stops_, broker_kills_, lines_.size(), posted, given_up_,
      owed, lost, doubled, garbled, static_cast<long long>(Ms(Clock::now() - start) / 1000));
  if (lost + doubled > 0) std::printf("%s%s", timeline_.c_str(), Describe().c_str());
  EXPECT_EQ(lost, 0) << lacking;
  EXPECT_EQ(doubled, 0) << twice;
  EXPECT_EQ(garbled, 0) << unknown;
  EXPECT_GT(owed, 1000) << "too little was posted to tell\n" << Describe();
}

}  // namespace
}  // namespace e2e
