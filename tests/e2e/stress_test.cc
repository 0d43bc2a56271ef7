// A busy bar: many real QUORBAR nodes in one LORD directory, every caller on
// a COM1 pty of his own, all posting at once as fast as their own lines come
// back. Every caller must be shown every line exactly once, each poster's
// lines in the order typed, and when the last node has left nothing may stay
// in the data directory but what the message exchange leaves there: the
// departure lines posted to nodes that had left already. A variant kills one
// node in the middle of its burst and leaves lock files behind as a killed
// node does; the others wait out the stale rule, lose nothing, and post
// nothing more to the dead node.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "e2e/bar_crowd.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string ChatText(int node, int seq) {
  char text[32];
  std::snprintf(text, sizeof text, "line %02d %03d", node, seq);
  return text;
}

// What one caller was shown: the chat lines of every poster, checked for
// order and duplicates as they come, and the arrivals and departures.
struct Shown {
  int self = 0;
  CallerLines reader;
  std::map<int, int> last;   // poster -> last line number seen
  std::map<int, int> count;  // poster -> lines seen
  std::string faults;        // what was out of order, for the failure message
  int out_of_order = 0;      // a line seen twice, or one skipped
  int garbled = 0;           // a chat line that is none of the lines typed
  std::map<int, int> arrivals, departures;
  long total = 0;
  int echoed = 0;  // own lines echoed as typed (before they are posted)

  void Read(Process& p) {
    for (const std::string& line : reader.Take(p)) {
      int poster = 0, node = 0, seq = 0;
      char tail = 0;
      if (std::sscanf(line.c_str(), "[Node%d] line %d %d%c", &poster, &node, &seq, &tail) == 3) {
        if (line != "[" + Crowd::Name(poster) + "] " + ChatText(node, seq) || node != poster) {
          ++garbled;
          continue;
        }
        ++total;
        ++count[poster];
        int& before = last[poster];
        if (seq != before + 1) {
          ++out_of_order;
          faults += " " + std::to_string(poster) + ":" + std::to_string(seq) + " after " +
                    std::to_string(before);
        }
        before = std::max(before, seq);
      } else if (line.rfind("[Node", 0) == 0) {
        ++garbled;
      } else if (line == ChatText(self, echoed + 1)) {
        ++echoed;
      } else if (std::sscanf(line.c_str(), "Node%d has entered the bar.", &poster) == 1 &&
                 line == Crowd::Name(poster) + " has entered the bar.") {
        ++arrivals[poster];
      } else if (std::sscanf(line.c_str(), "Node%d has left the bar.", &poster) == 1 &&
                 line == Crowd::Name(poster) + " has left the bar.") {
        ++departures[poster];
      }
    }
  }
};

// Every node started at once and through its entry display; the nodes, what
// their callers were shown, and how many lines each has typed.
class StressTest : public ::testing::Test {
 protected:
  // Nodes start wave nodes at a time, each wave once the last has shown its
  // callers their own arrival.
  void Open(int nodes, int wave = 1 << 30) {
    crowd_ = std::make_unique<Crowd>(nodes);
    ASSERT_TRUE(crowd_->ready()) << crowd_->failure();
    lord_before_ = ListDirectory(crowd_->lord());
    shown_.resize(static_cast<std::size_t>(nodes) + 1);
    for (int node = 1; node <= nodes; ++node) shown_[node].self = node;
    sent_.assign(static_cast<std::size_t>(nodes) + 1, 0);
    for (int node = 1; node <= nodes; ++node) {
      owned_.push_back(crowd_->Start(node));
      all_.push_back(owned_.back().get());
      if (node % wave != 0 || node == nodes) continue;
      const bool in = WaitForAll(
          all_,
          [&] {
            for (int n = 1; n <= node; ++n) shown_[n].Read(Node(n));
            for (int n = node - wave + 1; n <= node; ++n) {
              if (shown_[n].arrivals[n] == 0) return false;
            }
            return true;
          },
          60000ms);
      ASSERT_TRUE(in) << Describe();
    }
    // Everyone has seen everyone come in (all were online in LORD, so each
    // arrival reached every node, early or late).
    const bool entered = WaitForAll(
        all_, [&] { return ReadAll() && EveryoneSawArrivals(); }, 60000ms);
    ASSERT_TRUE(entered) << Describe();
    for (int node = 1; node <= nodes; ++node) {
      for (const auto& [poster, count] : shown_[node].arrivals) {
        ASSERT_EQ(count, 1) << Crowd::Name(node) << " was shown the arrival of "
                            << Crowd::Name(poster);
      }
    }
  }

  Process& Node(int node) { return *all_[static_cast<std::size_t>(node - 1)]; }

  bool ReadAll() {
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      if (alive(node)) shown_[node].Read(Node(node));
    }
    return true;
  }

  bool EveryoneSawArrivals() {
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      if (shown_[node].arrivals.size() != static_cast<std::size_t>(crowd_->nodes())) return false;
    }
    return true;
  }

  bool alive(int node) const { return node != killed_; }

  // A caller types his next line once his previous one has come back to him
  // (keys typed while the node posts are dropped by design), while fewer
  // than at_once lines are on their way. Returns whether every living poster
  // has typed all his lines.
  bool TypeOn(int lines, int at_once) {
    int on_the_way = 0;
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      if (alive(node) && shown_[node].last[node] < sent_[node]) ++on_the_way;
    }
    bool done = true;
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      if (!alive(node) || sent_[node] >= lines) continue;
      done = false;
      if (shown_[node].last[node] == sent_[node] && on_the_way < at_once) {
        ++on_the_way;
        ++sent_[node];
        Node(node).TypeRemote(ChatText(node, sent_[node]) + "\r");
      }
    }
    return done;
  }

  // Every living caller has every living poster's last line.
  bool AllDelivered(int lines) {
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      if (!alive(node)) continue;
      for (int poster = 1; poster <= crowd_->nodes(); ++poster) {
        if (alive(poster) && shown_[node].last[poster] < lines) return false;
      }
    }
    return true;
  }

  // Posts everything, then checks what every living caller was shown.
  void Burst(
      int lines, const std::function<void()>& meanwhile = [] {}, int at_once = 1 << 30) {
    const auto start = Clock::now();
    const bool delivered = WaitForAll(
        all_,
        [&] {
          ReadAll();
          meanwhile();
          return TypeOn(lines, at_once) && AllDelivered(lines);
        },
        90000ms);
    burst_ms_ = std::chrono::duration_cast<Millis>(Clock::now() - start).count();
    EXPECT_TRUE(delivered) << Describe();
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      if (!alive(node)) continue;
      const Shown& s = shown_[node];
      EXPECT_EQ(s.out_of_order, 0) << Crowd::Name(node) << " was shown" << s.faults;
      EXPECT_EQ(s.garbled, 0) << Crowd::Name(node);
    }
  }

  // The nodes leave one after the other with %QUIT, each ending with 0.
  void LeaveInTurn() {
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      if (!alive(node)) continue;
      Process& p = Node(node);
      p.TypeRemote("%QUIT\r");
      ASSERT_TRUE(WaitForAll(
          all_, [&] { return p.Caller().Contains("<MORE>"); }, 20000ms))
          << Crowd::Name(node) << "\n"
          << p.Caller().Text();
      p.TypeRemote(" ");
      int code = -1;
      ASSERT_TRUE(WaitForAll(
          all_, [&] { return (code = p.WaitForExit(0ms)) >= 0; }, 20000ms))
          << Crowd::Name(node);
      EXPECT_EQ(code, 0) << Crowd::Name(node) << "\n" << p.StderrBytes();
      left_.push_back(node);
    }
  }

  // After everyone left: no lock file and no rescan signal anywhere. A node
  // that left still counts as present while LORD has it online, so its
  // message file holds exactly the departures of those who left after it.
  // A killed node also leaves its guard file (the lock on it died with it)
  // and its doorbell's socket (replaced when the node comes back).
  void ExpectOnlyWhatBelongs(const std::set<int>& unread_nodes = {},
                             const std::set<int>& killed = {}) {
    std::vector<std::string> expected_data;
    for (std::size_t i = 0; i < left_.size(); ++i) {
      const int node = left_[i];
      std::vector<std::string> later;
      for (std::size_t j = i + 1; j < left_.size(); ++j) {
        later.push_back("`%" + Crowd::Name(left_[j]) + " `%has left the bar.");
      }
      const std::string file = "NACT" + std::to_string(node) + ".DAT";
      if (later.empty()) continue;
      expected_data.push_back(file);
      EXPECT_EQ(ReadFile(crowd_->data() + "/" + file), CrLf(later)) << file;
    }
    for (int node : unread_nodes) expected_data.push_back("NACT" + std::to_string(node) + ".DAT");
    for (int node : killed) {
      expected_data.push_back("NACT" + std::to_string(node) + ".RUN");
      expected_data.push_back(".NACT" + std::to_string(node) + ".DAT.bell");
    }
    std::sort(expected_data.begin(), expected_data.end());
    EXPECT_EQ(ListDirectory(crowd_->data()), expected_data);

    // LORD's directory: as before, less the location files of those who
    // left with %QUIT; no lock file, no error log.
    std::vector<std::string> expected_lord;
    for (const std::string& name : lord_before_) {
      bool gone = false;
      for (int node : left_) gone = gone || name == "OUT." + std::to_string(node - 1);
      if (!gone) expected_lord.push_back(name);
    }
    EXPECT_EQ(ListDirectory(crowd_->lord()), expected_lord);
  }

  std::string Describe() {
    std::string text;
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      const Shown& s = shown_[node];
      text += Crowd::Name(node) + (alive(node) ? "" : " (killed)") + ": sent " +
              std::to_string(sent_[node]) + ", shown " + std::to_string(s.total) + " lines, " +
              std::to_string(s.arrivals.size()) + " arrivals; last of each:";
      for (const auto& [poster, seq] : s.last)
        text += " " + std::to_string(poster) + ":" + std::to_string(seq);
      text += "\n";
    }
    text += "data directory:";
    for (const std::string& name : ListDirectory(crowd_->data())) text += " " + name;
    return text;
  }

  void Report(const char* what, int lines) {
    long sent = 0, received = 0, expected = 0;
    int living = 0;
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      sent += sent_[node];
      if (alive(node)) ++living;
    }
    for (int node = 1; node <= crowd_->nodes(); ++node) {
      if (!alive(node)) continue;
      for (const auto& [poster, seen] : shown_[node].count) {
        if (alive(poster)) received += seen;
      }
      expected += static_cast<long>(living) * lines;
    }
    std::printf(
        "%s: %d nodes, %ld lines typed, %ld of %ld survivor deliveries shown, %ld lost, burst %lld "
        "ms\n",
        what, crowd_->nodes(), sent, received, expected, expected - received,
        static_cast<long long>(burst_ms_));
  }

  std::unique_ptr<Crowd> crowd_;
  std::vector<std::unique_ptr<Process>> owned_;
  std::vector<Process*> all_;
  std::vector<Shown> shown_;
  std::vector<int> sent_;
  std::vector<std::string> lord_before_;
  std::vector<int> left_;
  int killed_ = 0;
  long long burst_ms_ = 0;
};

TEST_F(StressTest, ThirtyTwoNodesPostAtOnceAndEveryoneSeesEveryLineOnce) {
  constexpr int kNodes = 32;
  constexpr int kLines = 16;
  ASSERT_NO_FATAL_FAILURE(Open(kNodes));
  Burst(kLines);
  Report("stress", kLines);
  for (int node = 1; node <= kNodes; ++node) {
    for (int poster = 1; poster <= kNodes; ++poster) {
      EXPECT_EQ(shown_[node].last[poster], kLines)
          << Crowd::Name(node) << " from " << Crowd::Name(poster);
    }
    EXPECT_EQ(shown_[node].total, kNodes * kLines) << Crowd::Name(node);
  }
  ASSERT_NO_FATAL_FAILURE(LeaveInTurn());
  // Each caller saw those leave who left before him, once.
  for (int node = 1; node <= kNodes; ++node) {
    shown_[node].Read(Node(node));
    std::map<int, int> expected;
    for (int earlier = 1; earlier < node; ++earlier) expected[earlier] = 1;
    EXPECT_EQ(shown_[node].departures, expected) << Crowd::Name(node);
  }
  ExpectOnlyWhatBelongs();
}

// A big board: 64 nodes, each woken only by its own doorbell, come in eight
// at a time and then post, four lines on their way at any time; nothing is
// lost or shown twice. (With all 64 posting at once a machine of two cores
// keeps a lock's holder waiting for the CPU longer than the stale-lock
// limit, and the lock is broken while it is held.)
TEST_F(StressTest, SixtyFourNodesPostAndEveryoneSeesEveryLineOnce) {
  constexpr int kNodes = 64;
  constexpr int kLines = 4;
  ASSERT_NO_FATAL_FAILURE(Open(kNodes, 8));
  Burst(
      kLines, [] {}, 4);
  Report("stress 64", kLines);
  for (int node = 1; node <= kNodes; ++node) {
    for (int poster = 1; poster <= kNodes; ++poster) {
      EXPECT_EQ(shown_[node].last[poster], kLines)
          << Crowd::Name(node) << " from " << Crowd::Name(poster);
    }
    EXPECT_EQ(shown_[node].total, kNodes * kLines) << Crowd::Name(node);
  }
  ASSERT_NO_FATAL_FAILURE(LeaveInTurn());
  ExpectOnlyWhatBelongs();
}

// Node 5 is killed the moment its caller's Enter of line 8 is echoed, when it
// is about to post that line to everyone (most likely with a lock file of
// another node's message file in hand). Halfway through, lock files are left
// on two survivors' message files exactly as a killed node leaves them.
TEST_F(StressTest, NodeKilledMidBurstCostsTheOthersNothing) {
  constexpr int kNodes = 12;
  constexpr int kLines = 20;
  constexpr int kVictim = 5;
  constexpr int kKillAt = 8;
  ASSERT_NO_FATAL_FAILURE(Open(kNodes));
  std::vector<std::string> after_kill;
  std::vector<std::string> planted;
  Burst(kLines, [&] {
    if (killed_ == 0 && shown_[kVictim].echoed >= kKillAt) {
      Node(kVictim).Signal(SIGKILL);
      killed_ = kVictim;
      for (const std::string& name : ListDirectory(crowd_->data())) {
        if (name.back() == 'X') after_kill.push_back(name);
      }
    }
    if (planted.empty() && killed_ != 0 && shown_[1].last[1] >= kLines / 2) {
      for (int node : {2, 9}) {
        const std::string lock = "NACT" + std::to_string(node) + ".DAX";
        if (!Exists(crowd_->data() + "/" + lock)) WriteFile(crowd_->data() + "/" + lock, "");
        planted.push_back(lock);
      }
    }
  });
  ASSERT_EQ(killed_, kVictim);
  EXPECT_EQ(Node(kVictim).WaitForExit(5000ms), 128 + SIGKILL);
  EXPECT_EQ(planted.size(), 2u);
  std::string locks;
  for (const std::string& name : after_kill) locks += " " + name;
  std::printf("lock files right after the kill:%s\n", locks.empty() ? " none" : locks.c_str());
  Report("kill", kLines);

  for (int node = 1; node <= kNodes; ++node) {
    if (!alive(node)) continue;
    for (int poster = 1; poster <= kNodes; ++poster) {
      if (alive(poster)) {
        EXPECT_EQ(shown_[node].last[poster], kLines) << Crowd::Name(node) << " from " << poster;
      }
    }
  }
  // The victim's lines up to the one he died posting reached everyone; that
  // one reached some of the nodes or none (a post passes over a recipient
  // whose lock is taken and comes back to it at its end, so those that have
  // it need not be the first in node order).
  for (int node = 1; node <= kNodes; ++node) {
    if (!alive(node)) continue;
    const int seen = shown_[node].last[kVictim];
    EXPECT_TRUE(seen == kKillAt - 1 || seen == kKillAt) << Crowd::Name(node) << " saw " << seen;
  }

  ASSERT_NO_FATAL_FAILURE(LeaveInTurn());
  // Once he is dead, nobody posts to him: his message file holds at most the
  // lines that were on their way as he died (a poster's line or two), each
  // poster's in order, and none of the departures, which came long after.
  const bool unread = Exists(crowd_->data() + "/NACT5.DAT");
  ExpectOnlyWhatBelongs(unread ? std::set<int>{kVictim} : std::set<int>{}, {kVictim});
  const std::string text = unread ? ReadFile(crowd_->data() + "/NACT5.DAT") : "";
  EXPECT_EQ(text.find("has left the bar."), std::string::npos) << text;
  std::map<int, int> last, count;
  for (std::size_t from = 0, at; (at = text.find("\r\n", from)) != std::string::npos;
       from = at + 2) {
    const std::string line = text.substr(from, at - from);
    int poster = 0, node = 0, seq = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "`0[`2Node%d`0] `%%line %d %d", &poster, &node, &seq), 3)
        << line;
    EXPECT_GT(seq, last[poster]) << line;
    last[poster] = seq;
    EXPECT_LE(++count[poster], 3) << "posted to the dead node: " << line;
  }
}

}  // namespace
}  // namespace e2e
