// What the link lets in: the topics, the own board, impostors, the rate
// limit, repeats and the age limit; and the lists of the other boards.
#include <gtest/gtest.h>

#include "barlink/inbound.h"
#include "barlink/rate_limit.h"
#include "barlink/recent_ids.h"
#include "barlink/remote_roster.h"
#include "barlink/topics.h"

namespace {

using Kind = barlink::Inbound::Kind;

constexpr std::int64_t kNow = 1767000000;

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
  const barlink::Topics topics("fido/bar", "inn");
  EXPECT_EQ(topics.Lines("inn"), "fido/bar/boards/inn/lines");
  EXPECT_EQ(topics.Who("inn"), "fido/bar/boards/inn/who");
  EXPECT_EQ(topics.Whisper("dragon", "inn"), "fido/bar/whisper/dragon/inn");
  EXPECT_EQ(topics.AllLines(), "fido/bar/boards/+/lines");
  EXPECT_EQ(topics.AllWho(), "fido/bar/boards/+/who");
  EXPECT_EQ(topics.OwnWhispers(), "fido/bar/whisper/inn/+");
  struct Case {
    const char* topic;
    barlink::TopicKind kind;
    const char* sender;
  };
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

class InboundTest : public ::testing::Test {
 protected:
  barlink::Topics topics_{"net", "inn"};
  barlink::InboundFilter filter_{topics_, "inn", 300, 5, 10};
  std::int64_t ms_ = 1000;

  barlink::Inbound Take(const std::string& topic, const std::string& payload,
                        std::int64_t now = kNow) {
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
  EXPECT_EQ(barlink::LogWord("dragon_2-x"), "dragon_2-x");
}

TEST_F(InboundTest, LinesOlderThanTheAgeLimitAreDropped) {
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
  const barlink::Inbound gone = Take("net/boards/dragon/who", "");
  EXPECT_EQ(gone.kind, Kind::kRosterGone);
  EXPECT_EQ(gone.board, "dragon");
}

TEST_F(InboundTest, AFloodingBoardHasTheExcessDroppedAndCounted) {
  int passed = 0;
  for (int i = 0; i < 30; ++i) {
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
  EXPECT_TRUE(filter_.rateLimit().TakeExcess().empty());
}

TEST(RateLimit, RefillsAtTheRateUpToTheBurst) {
  barlink::RateLimit limit(5, 10);
  std::int64_t now = 0;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limit.Allow("b", now));
  EXPECT_FALSE(limit.Allow("b", now));
  now += 199;
  EXPECT_FALSE(limit.Allow("b", now));
  now += 1;  // 200 ms: one line at 5 a second
  EXPECT_TRUE(limit.Allow("b", now));
  EXPECT_FALSE(limit.Allow("b", now));
  now += 60000;  // a long pause fills the bucket to the burst, no further
  int passed = 0;
  for (int i = 0; i < 20; ++i) passed += limit.Allow("b", now) ? 1 : 0;
  EXPECT_EQ(passed, 10);
  limit.TakeExcess();
  limit.Forget(now + 60000);
  EXPECT_TRUE(limit.TakeExcess().empty());
}

TEST(RecentIds, RemembersABoundedWindow) {
  barlink::RecentIds ids(3);
  EXPECT_TRUE(ids.Add("a"));
  EXPECT_FALSE(ids.Add("a"));
  EXPECT_TRUE(ids.Add("b"));
  EXPECT_TRUE(ids.Add("c"));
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
  EXPECT_EQ(roster.FileLines(all),
            (std::vector<std::string>{"Alpha Inn\tBob\tzz", "Alpha Inn\tZed\tzz",
                                      "Dragon's Lair\tMara\taa"}));
  // A muted player is left out of the file.
  EXPECT_EQ(roster.FileLines([](std::string_view board, std::string_view player) {
    return board != "zz" || player != "Zed";
  }),
            (std::vector<std::string>{"Alpha Inn\tBob\tzz", "Dragon's Lair\tMara\taa"}));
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

}  // namespace
