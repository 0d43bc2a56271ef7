// What the link lets in: the topics, the own board, impostors, the rate
// limit, repeats and the age limit; and the lists of the other boards.
#include <gtest/gtest.h>

#include "barlink/inbound.h"
#include "barlink/line_sequence.h"
#include "barlink/rate_limit.h"
#include "barlink/recent_ids.h"
#include "barlink/remote_roster.h"
#include "barlink/send_pace.h"
#include "barlink/topics.h"

namespace {

using Kind = barlink::Inbound::Kind;

// A fixed clock in Unix seconds. Take() uses it as "now" and Line() as the sent time, so a line
// has age zero unless a test shifts one of the two.
constexpr std::int64_t kNow = 1767000000;

// Encodes a payload as a board would send it. The board claimed here is independent of the topic
// handed to Take(), which is how the impostor cases are built. Only "whisper" makes a whisper;
// other kind strings give a chat line.
std::string Line(const std::string& board, const std::string& id, const std::string& kind = "chat",
                 std::int64_t time = kNow) {
  barlink::LineMessage line;
  line.id = id;
  line.board = board;
  line.boardName = "Board " + board;
  line.time = time;
  line.name = "Mara";
  line.text = "hi";
  line.kind = kind == "whisper" ? barlink::LineKind::kWhisper : barlink::LineKind::kChat;
  line.target = "Bob";
  return barlink::EncodeLine(line);
}

TEST(Topics, NameTheSenderAndNothingElse) {
  // The network name holds a slash itself, so the prefix has to be matched as a whole; counting
  // topic levels from the front would go wrong here.
  const barlink::Topics topics("fido/bar", "inn");
  EXPECT_EQ(topics.Lines("inn"), "fido/bar/boards/inn/lines");
  EXPECT_EQ(topics.Who("inn"), "fido/bar/boards/inn/who");
  // The receiving board comes before the sender. OwnWhispers() therefore fixes the first place to
  // "inn" and leaves the sender to MQTT's one-level wildcard "+".
  EXPECT_EQ(topics.Whisper("dragon", "inn"), "fido/bar/whisper/dragon/inn");
  EXPECT_EQ(topics.AllLines(), "fido/bar/boards/+/lines");
  EXPECT_EQ(topics.AllWho(), "fido/bar/boards/+/who");
  EXPECT_EQ(topics.OwnWhispers(), "fido/bar/whisper/inn/+");
  struct Case {
    const char* topic;
    barlink::TopicKind kind;
    const char* sender;
  };
  // The kOther rows are near misses: a whisper to another board, one level too many, a network
  // name that merely begins alike, and no network prefix. They must yield an empty sender as well.
  constexpr Case kCases[] = {
      {"fido/bar/boards/dragon/lines", barlink::TopicKind::kLines, "dragon"},
      {"fido/bar/boards/dragon/who", barlink::TopicKind::kWho, "dragon"},
      {"fido/bar/whisper/inn/dragon", barlink::TopicKind::kWhisper, "dragon"},
      {"fido/bar/whisper/other/dragon", barlink::TopicKind::kOther, ""},
      {"fido/bar/boards/dragon/lines/x", barlink::TopicKind::kOther, ""},
      {"fido/barx/boards/dragon/lines", barlink::TopicKind::kOther, ""},
      {"other/boards/dragon/lines", barlink::TopicKind::kOther, ""},
  };
  for (const Case& c : kCases) {
    const barlink::TopicOf of = topics.Parse(c.topic);
    EXPECT_EQ(of.kind, c.kind) << c.topic;
    EXPECT_EQ(of.sender, c.sender) << c.topic;
  }
}

// The filter admits lines up to 300 seconds old, at 5 a second with a burst of 10. Members are
// built in declaration order, so topics_ has to stay above filter_, which takes it. GoogleTest
// makes a new fixture for each test, so remembered ids and used-up turns don't carry over.
class InboundTest : public ::testing::Test {
 protected:
  barlink::Topics topics_{"net", "inn"};
  barlink::InboundFilter filter_{topics_, "inn", 300, 5, 10};
  std::int64_t ms_ = 1000;

  barlink::Inbound Take(const std::string& topic, const std::string& payload,
                        std::int64_t now = kNow) {
    // Two clocks go in: now in seconds judges a line's age, ms_ in milliseconds paces the rate
    // limit. As ms_ stands still, the turns a board has used don't come back by waiting.
    return filter_.Take(topic, payload, now, ms_);
  }
};

TEST_F(InboundTest, LetsInLinesOfOtherBoardsOnce) {
  const barlink::Inbound first = Take("net/boards/dragon/lines", Line("dragon", "d-1"));
  ASSERT_EQ(first.kind, Kind::kLine) << first.why;
  EXPECT_EQ(first.line.name, "Mara");
  EXPECT_EQ(first.line.boardName, "Board dragon");
  EXPECT_EQ(Take("net/boards/dragon/lines", Line("dragon", "d-1")).kind,
            Kind::kIgnored);  // a repeat
  EXPECT_EQ(Take("net/boards/dragon/lines", Line("dragon", "d-2")).kind, Kind::kLine);
  EXPECT_EQ(Take("net/boards/inn/lines", Line("inn", "i-1")).kind, Kind::kIgnored);  // our own
  EXPECT_EQ(Take("net/whisper/inn/dragon", Line("dragon", "d-3", "whisper")).kind, Kind::kLine);
}

TEST_F(InboundTest, DropsImpostorsAndMisplacedLinesWithTheReason) {
  struct Case {
    std::string topic, payload;
    const char* board;
    const char* why;
  };
  const Case kCases[] = {
      {"net/boards/dragon/lines", Line("inn", "x-1"), "dragon", "its line claims to be board inn"},
      {"net/boards/dragon/lines", Line("evil", "x-2"), "dragon",
       "its line claims to be board evil"},
      {"net/boards/dragon/lines", Line("dragon", "x-3", "whisper"), "dragon",
       "a whisper among its lines"},
      {"net/whisper/inn/dragon", Line("dragon", "x-4"), "dragon",
       "a line that is no whisper on the whisper topic"},
      {"net/boards/Dr\x1b[2J/lines", Line("dragon", "x-5"), "?r??2?",
       "its topic names no board id"},
      {"net/boards/dragon/lines", "{oops", "dragon", "not JSON"},
      {"net/boards/dragon/who", "{\"v\":1,\"board\":\"evil\",\"board_name\":\"E\",\"players\":[]}",
       "dragon", "its roster claims to be board evil"},
  };
  for (const Case& c : kCases) {
    const barlink::Inbound in = Take(c.topic, c.payload);
    EXPECT_EQ(in.kind, Kind::kDropped) << c.topic << " " << c.payload;
    EXPECT_EQ(in.board, c.board) << c.payload;
    EXPECT_EQ(in.why, c.why) << c.payload;
  }
  // A valid id passes through unchanged, with its digit, underscore and hyphen.
  EXPECT_EQ(barlink::LogWord("dragon_2-x"), "dragon_2-x");
}

TEST_F(InboundTest, LinesOlderThanTheAgeLimitAreDropped) {
  // The limit is inclusive: an age of exactly 300 seconds passes and 301 does not. Too old is a
  // kind of its own, apart from kDropped.
  EXPECT_EQ(Take("net/boards/dragon/lines", Line("dragon", "a-1", "chat", kNow - 300)).kind,
            Kind::kLine);
  EXPECT_EQ(Take("net/boards/dragon/lines", Line("dragon", "a-2", "chat", kNow - 301)).kind,
            Kind::kTooOld);
}

TEST_F(InboundTest, RostersAndTheirClearing) {
  const barlink::Inbound roster = Take(
      "net/boards/dragon/who",
      "{\"v\":1,\"board\":\"dragon\",\"board_name\":\"Dragon's Lair\",\"players\":[\"Mara\"]}");
  ASSERT_EQ(roster.kind, Kind::kRoster) << roster.why;
  EXPECT_EQ(roster.roster.players, std::vector<std::string>{"Mara"});
  // An empty payload on the who topic means the roster was cleared, so it must be recognised
  // before any JSON parsing. The board can then come from the topic alone.
  const barlink::Inbound gone = Take("net/boards/dragon/who", "");
  EXPECT_EQ(gone.kind, Kind::kRosterGone);
  EXPECT_EQ(gone.board, "dragon");
}

TEST_F(InboundTest, AFloodingBoardHasTheExcessDroppedAndCounted) {
  int passed = 0;
  for (int i = 0; i < 30; ++i) {
    // Each line has a fresh id, so it is the rate limit and not the repeat check that stops lines:
    // 30 sent, 10 passed, 20 counted as excess.
    const auto in = Take("net/boards/dragon/lines", Line("dragon", "f-" + std::to_string(i)));
    if (in.kind == Kind::kLine) ++passed;
  }
  EXPECT_EQ(passed, 10);  // the burst
  EXPECT_EQ(Take("net/boards/inn2/lines", Line("inn2", "o-1")).kind,
            Kind::kLine);  // others are not held up
  const auto excess = filter_.rateLimit().TakeExcess();
  ASSERT_EQ(excess.size(), 1u);
  EXPECT_EQ(excess[0].board, "dragon");
  EXPECT_EQ(excess[0].dropped, 20);
  // TakeExcess() hands the counts over and resets them, so the same drops are not reported twice.
  EXPECT_TRUE(filter_.rateLimit().TakeExcess().empty());
}

TEST(RateLimit, RefillsAtTheRateUpToTheBurst) {
  barlink::RateLimit limit(5, 10);
  std::int64_t now = 0;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limit.Allow("b", now));
  EXPECT_FALSE(limit.Allow("b", now));
  // At 5 lines a second a turn takes 1000 / 5 = 200 ms to earn, so 199 ms is still one short.
  now += 199;
  EXPECT_FALSE(limit.Allow("b", now));
  now += 1;  // 200 ms: one line at 5 a second
  EXPECT_TRUE(limit.Allow("b", now));
  EXPECT_FALSE(limit.Allow("b", now));
  // 60 seconds would earn 300 turns at this rate; the cap leaves 10.
  now += 60000;  // a long pause fills the bucket to the burst, no further
  int passed = 0;
  for (int i = 0; i < 20; ++i) passed += limit.Allow("b", now) ? 1 : 0;
  EXPECT_EQ(passed, 10);
  // Discards the refusals counted above, so that the check after Forget() starts from an empty
  // list.
  limit.TakeExcess();
  limit.Forget(now + 60000);
  EXPECT_TRUE(limit.TakeExcess().empty());
}

// A backlog the broker kept comes at once; sent at the rate, it passes
// whole, while the same lines claiming one instant are cut to the burst.
TEST(RateLimit, APacedBacklogPassesWholeByItsSentTimes) {
  barlink::RateLimit paced(5, 10), unpaced(5, 10);
  barlink::SendPace pace(5, 10);
  std::int64_t sender_ms = 0, sent = 0;
  // Both count lines let through: cut is what remains of the 300 when they all claim the same
  // instant.
  int passed = 0, cut = 0;
  for (int i = 0; i < 300; ++i) {
    while (!pace.Take(sender_ms)) sender_ms += pace.Wait(sender_ms);
    // The sent time follows the sender's paced clock, while the arrival time below stays at 5000
    // ms. Only the sent times can therefore refill the paced limit.
    sent = 1767000000000 + sender_ms;
    passed += paced.Allow("b", 5000, sent) ? 1 : 0;  // all arrive at 5 s
    cut += unpaced.Allow("b", 5000, 1767000000000) ? 1 : 0;
  }
  EXPECT_EQ(passed, 300);
  EXPECT_EQ(cut, 10);
  // The pace: a line each 200 ms from an empty start, 60 s for 300.
  EXPECT_NEAR(static_cast<double>(sender_ms), 60000.0, 250.0);
  // A sent time that goes back fills nothing: the board cannot make up
  // turns by claiming the past again; one 200 ms on fills one turn.
  while (paced.Allow("b", 5000, sent)) {
  }
  // The second claim is 50 seconds later than the first, yet still behind the newest sent time.
  // Measuring from the last time seen instead of the newest would refill the bucket here.
  EXPECT_FALSE(paced.Allow("b", 5000, sent - 100000));
  EXPECT_FALSE(paced.Allow("b", 5000, sent - 50000));
  EXPECT_TRUE(paced.Allow("b", 5000, sent + 200));
  EXPECT_FALSE(paced.Allow("b", 5000, sent + 200));
}

TEST(LineSequence, AGapIsTheNumbersSkippedWithinOneEpoch) {
  barlink::LineSequence sequence;
  EXPECT_FALSE(sequence.See("b", "e1", 5));  // the first one seen
  EXPECT_FALSE(sequence.See("b", "e1", 6));
  EXPECT_FALSE(sequence.See("b", "e1", 6));  // a repeat
  // After 6 comes 10, so 7 to 9 are missing; both ends of the gap are inclusive.
  const auto gap = sequence.See("b", "e1", 10);
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->first, 7);
  EXPECT_EQ(gap->last, 9);
  EXPECT_FALSE(sequence.See("b", "e1", 8));  // late, or sent again
  // A new epoch starts its own count, so going from 10 to 1 is neither a gap nor a late line.
  EXPECT_FALSE(sequence.See("b", "e2", 1));  // numbered anew
  EXPECT_FALSE(sequence.See("other", "e1", 99));
  EXPECT_FALSE(sequence.See("b", "e2", 0));  // not numbered
}

TEST_F(InboundTest, ALineDatedMoreThanAMinuteAheadIsDropped) {
  EXPECT_EQ(Take("net/boards/dragon/lines", Line("dragon", "t-1", "chat", kNow + 60)).kind,
            Kind::kLine);
  const barlink::Inbound ahead =
      Take("net/boards/dragon/lines", Line("dragon", "t-2", "chat", kNow + 3600));
  EXPECT_EQ(ahead.kind, Kind::kDropped);
  EXPECT_EQ(ahead.why, "a line dated 3600 seconds ahead of this board's clock");
  // The smallest 64-bit time must still come out as too old. Subtracting it from now would
  // overflow a signed 64-bit integer, so the age can't be taken by a plain difference.
  EXPECT_EQ(Take("net/boards/dragon/lines", Line("dragon", "t-3", "chat", INT64_MIN)).kind,
            Kind::kTooOld);
}

// Lines the board delivered in its last run are repeats, and their
// numbers carry on.
TEST_F(InboundTest, IdsOfAnEarlierRunAreRepeats) {
  // Sequence 0 stands for a line without a number, so only the id is remembered here.
  filter_.Remembered("d-9", "dragon", "e", 0);
  EXPECT_EQ(Take("net/boards/dragon/lines", Line("dragon", "d-9")).kind, Kind::kIgnored);
  EXPECT_EQ(Take("net/boards/dragon/lines", Line("dragon", "d-10")).kind, Kind::kLine);
}

TEST(RecentIds, RemembersABoundedWindow) {
  barlink::RecentIds ids(3);
  EXPECT_TRUE(ids.Add("a"));
  EXPECT_FALSE(ids.Add("a"));
  EXPECT_TRUE(ids.Add("b"));
  EXPECT_TRUE(ids.Add("c"));
  // The window holds three ids, so the fourth pushes out the oldest, and "a" counts as new again
  // below.
  EXPECT_TRUE(ids.Add("d"));  // "a" is forgotten
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_FALSE(ids.Add("b"));
  EXPECT_TRUE(ids.Add("a"));
}

TEST(RemoteRoster, ListsEveryBoardsPlayersSortedAndForgetsAGoneBoard) {
  barlink::RemoteRoster roster;
  const barlink::RemoteRoster::Listed all = [](std::string_view, std::string_view) { return true; };
  EXPECT_TRUE(roster.Set({"zz", "Alpha Inn", {"Zed", "Bob"}}));
  EXPECT_TRUE(roster.Set({"aa", "Dragon's Lair", {"Mara"}}));
  // A line is board name, player and board id, parted by tabs. The order goes by the name and not
  // the id: "Alpha Inn" (zz) comes before "Dragon's Lair" (aa).
  EXPECT_EQ(roster.FileLines(all),
            (std::vector<std::string>{"Alpha Inn\tBob\tzz", "Alpha Inn\tZed\tzz",
                                      "Dragon's Lair\tMara\taa"}));
  // A muted player is left out of the file.
  EXPECT_EQ(roster.FileLines([](std::string_view board, std::string_view player) {
    return board != "zz" || player != "Zed";
  }),
            (std::vector<std::string>{"Alpha Inn\tBob\tzz", "Dragon's Lair\tMara\taa"}));
  // An empty roster lists nobody, but the board keeps its place. With "aa" cleared, "zz" and the
  // kMaxBoards - 1 boards added below fill the list exactly, which is why "one-more" is refused.
  EXPECT_TRUE(roster.Set({"zz", "Alpha Inn", {}}));
  EXPECT_EQ(roster.FileLines(all), std::vector<std::string>{"Dragon's Lair\tMara\taa"});
  roster.Clear("aa");
  EXPECT_TRUE(roster.FileLines(all).empty());
  for (std::size_t i = 0; i < barlink::RemoteRoster::kMaxBoards - 1; ++i) {
    EXPECT_TRUE(roster.Set({"b" + std::to_string(i), "B", {"x"}}));
  }
  EXPECT_FALSE(roster.Set({"one-more", "B", {"x"}}));
  EXPECT_TRUE(roster.Set({"b0", "B", {"y"}}));  // a known board still changes
}

// A board whose roster was cleared stays listed for the grace period; back
// in time, it never left. A player's left notice takes him off at once.
TEST(RemoteRoster, AGoneBoardStaysForTheGraceAndALeaverGoesAtOnce) {
  using barlink::RemoteRoster;
  RemoteRoster roster;
  const RemoteRoster::Listed all = [](std::string_view, std::string_view) { return true; };
  ASSERT_TRUE(roster.Set({"aa", "Dragon's Lair", {"Mara", "Tobin"}}));
  roster.Gone("aa", 1000);
  // Expire() tells whether the listing changed. One millisecond before the grace ends, both
  // players are still listed.
  EXPECT_FALSE(roster.Expire(1000 + RemoteRoster::kGraceMs - 1));
  EXPECT_EQ(roster.FileLines(all).size(), 2u);
  ASSERT_TRUE(roster.Set({"aa", "Dragon's Lair", {"Mara", "Tobin"}}));  // back
  // This is past the grace that began at 1000, so it holds only because the Set() before it called
  // off the pending removal.
  EXPECT_FALSE(roster.Expire(1000 + RemoteRoster::kGraceMs + 1));
  // The name is matched without regard to letter case. The second call returns false because he is
  // already off the list.
  EXPECT_TRUE(roster.Leave("aa", "TOBIN"));
  EXPECT_FALSE(roster.Leave("aa", "Tobin"));
  EXPECT_EQ(roster.FileLines(all), std::vector<std::string>{"Dragon's Lair\tMara\taa"});
  roster.Gone("aa", 50000);
  // The grace ends at exactly kGraceMs, not one millisecond later.
  EXPECT_TRUE(roster.Expire(50000 + RemoteRoster::kGraceMs));
  EXPECT_TRUE(roster.FileLines(all).empty());
}

}  // namespace
