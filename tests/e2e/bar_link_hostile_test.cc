// A hostile or broken board on the network, played with mosquitto_pub
// against a board's real link: malformed messages, escape sequences and
// terminal queries in names and texts, over-long fields, an impostor, a
// flood. The callers of the board see only filtered, cut, rate-limited
// lines, always with the sender's board; the link logs what it drops and
// goes on.
#include <gtest/gtest.h>
#include <time.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/linked_board.h"

namespace e2e {
namespace {

using nlohmann::json;

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }
const BrokerAccount kEvil = Board("evil");
const std::string kEvilLines = "quorbar/boards/evil/lines";

// A line message as a link sends it, with the fields given in `changes`
// replaced or added.
std::string Message(const json& changes = json::object()) {
  static int count = 0;
  json message = {{"v", 1},          {"id", "evil-" + std::to_string(++count)},
                  {"board", "evil"}, {"board_name", "Evil Board"},
                  {"kind", "chat"},  {"time", static_cast<long long>(time(nullptr))},
                  {"name", "Mal"},   {"text", "hello"}};
  message.update(changes);
  return message.dump();
}
std::string Text(const std::string& text) { return Message({{"text", text}}); }

class BarLinkHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!broker_.ready()) GTEST_SKIP() << broker_.why();
  }
  void Start(const std::vector<std::string>& settings) {
    rest_.Configure(settings);
    ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog() << broker_.log();
    bob_ = rest_.Seat(1, 0, "Bob");
    ann_ = rest_.Seat(2, 1, "Ann");
  }
  std::string Shown(Process& node) { return PlainText(node.CallerBytes()); }
  // A good line from the evil board, then waits until Bob has it: whatever
  // was sent before it has been taken or dropped by then.
  void Marker(const std::string& text) {
    ASSERT_EQ(broker_.Publish(kEvil, kEvilLines, Text(text)).code, 0);
    ASSERT_TRUE(bob_->WaitUntil([&] {
      return Shown(*bob_).find("] " + text) != std::string::npos;
    })) << text
        << "\n"
        << bob_->Caller().Text() << rest_.LinkLog();
  }

  MqttBroker broker_{{.boards = {Board("rest"), kEvil}}};
  LinkedBoard rest_{broker_, "rest", "Quorvan's Rest"};
  std::unique_ptr<Process> bob_, ann_;
};

TEST_F(BarLinkHostileTest, StrangersSeeOnlyFilteredCutLinesOfTheSendersBoard) {
  // A rate high enough for the cases; the flood below has its own test.
  Start({"rate_limit = 1000", "rate_burst = 1000"});
  const std::string long_name(40, 'N');
  const std::string long_text(400, 'x');
  struct Case {
    const char* what;
    std::string payload;
    std::string shown;  // the line at Bob's node, or empty
    std::string log;    // the link's log line, or empty
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"v\":1,\"board\":", "", "barlink: dropped a message from evil: not JSON\n"},
      // The same cause again within the second: the log counts it.
      {"a raw escape in a string", "{\"v\":1,\"name\":\"\x1b[2J\"}", "",
       "dropped a message from evil: not JSON\n"},
      {"an array", "[1,2,3]", "", "barlink: dropped a message from evil: not a JSON object\n"},
      {"another version", "{\"v\":2,\"board\":\"evil\"}", "",
       "barlink: dropped a message from evil: version 2 is not known\n"},
      {"a name that is a number",
       "{\"v\":1,\"id\":\"evil-x\",\"board\":\"evil\",\"board_name\":\"E\",\"kind\":\"chat\","
       "\"time\":1,\"name\":7,\"text\":\"t\"}",
       "", "barlink: dropped a message from evil: no name\n"},
      {"too large", Text(std::string(9000, 'y')), "",
       "barlink: dropped a message from evil: larger than 8192 bytes\n"},
      {"an impostor of this board", Message({{"board", "rest"}, {"board_name", "Quorvan's Rest"}}),
       "", "barlink: dropped a message from evil: its line claims to be board rest\n"},
      {"a whisper among the lines", Message({{"kind", "whisper"}, {"target", "Bob"}}), "",
       "barlink: dropped a message from evil: a whisper among its lines\n"},
      {"escape sequences and terminal queries",
       Message({{"name", "\x1b[2J\x1b[6nMal"},
                {"text", "hi \x1b]0;pwned\x07 there \x1b[6n\x1b[c\x7f"}}),
       "[.[2J.[6nMal@Evil Board] hi .]0;pwned. there .[6n.[c.\r\n", ""},
      // A board is shown with the name pinned to it, whatever it says now.
      {"a board name with escapes", Message({{"board_name", "\x1b[5mEvil\x1b[0m"}}),
       "[Mal@Evil Board] hello\r\n",
       "barlink: board evil calls itself \".[5mEvil.[0m\": shown as \"Evil Board\", the name "
       "pinned to it in BARLINK.IDS\n"},
      {"a player's name of this board", Message({{"name", "Bob"}, {"text", "I am Bob"}}),
       "[Bob@Evil Board] I am Bob\r\n", ""},
      {"over-long fields", Message({{"name", long_name}, {"text", long_text}}),
       "[" + long_name.substr(0, 30) + "@Evil Board] xxxxxxxxxx", ""},
      {"UTF-8 beyond the PC's set",
       Message({{"name", "Zo\xc3\xab"}, {"text", "snow \xe2\x98\x83 caf\xc3\xa9"}}),
       "[Zo\x89@Evil Board] snow ? caf\x82\r\n", ""},
      {"an old line",
       Message({{"text", "from long ago"}, {"time", static_cast<long long>(time(nullptr)) - 3600}}),
       "", "barlink: dropped 1 line older than 300 seconds\n"},
  };
  const std::size_t bob_start = bob_->CallerBytes().size(), ann_start = ann_->CallerBytes().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t bob_from = Shown(*bob_).size();
    const int logged = c.log.empty() ? 0 : Count(rest_.LinkLog(), c.log);
    ASSERT_EQ(broker_.Publish(kEvil, kEvilLines, c.payload).code, 0);
    Marker(std::string("after ") + c.what);
    const std::string now = Shown(*bob_).substr(bob_from);
    const std::string before_marker =
        now.substr(0, now.find(std::string("[Mal@Evil Board] after ") + c.what));
    if (!c.shown.empty()) {
      EXPECT_NE(before_marker.find(c.shown), std::string::npos) << before_marker;
    } else {
      // Nothing but the marker's own line reached Bob.
      EXPECT_EQ(before_marker.find("@"), std::string::npos) << before_marker;
    }
    if (!c.log.empty()) {
      EXPECT_TRUE(rest_.WaitForLinkLog(c.log, logged + 1)) << rest_.LinkLog();
    }
  }
  // No byte of the strangers' control characters reached a caller.
  for (const std::string& bytes :
       {bob_->CallerBytes().substr(bob_start), ann_->CallerBytes().substr(ann_start)}) {
    for (const char* sequence :
         {"\x1b[2J", "\x1b[6n", "\x1b]0", "\x07", "\x1b[c", "\x7f", "\x1b[5m"}) {
      EXPECT_EQ(bytes.find(sequence), std::string::npos) << sequence;
    }
  }
  // The over-long text is cut: no more of it than the bar's line holds.
  EXPECT_EQ(Shown(*bob_).find(std::string(256, 'x')), std::string::npos);
  EXPECT_EQ(Shown(*bob_).find("[Bob] I am Bob"), std::string::npos);

  // What the ACL refuses never reaches the link: a board publishing under
  // another's id, or whispering as another.
  ASSERT_EQ(
      broker_.Publish(kEvil, "quorbar/boards/dragon/lines", Message({{"board", "dragon"}})).code,
      0);
  ASSERT_EQ(broker_
                .Publish(kEvil, "quorbar/whisper/rest/dragon",
                         Message({{"kind", "whisper"}, {"board", "dragon"}, {"target", "Bob"}}))
                .code,
            0);
  // A whisper of the board's own: Bob's node only, filtered.
  ASSERT_EQ(broker_
                .Publish(kEvil, "quorbar/whisper/rest/evil",
                         Message({{"text", "psst\x1b[6n"}, {"kind", "whisper"}, {"target", "bob"}}))
                .code,
            0);
  ASSERT_TRUE(bob_->WaitUntil([&] {
    return Shown(*bob_).find("[Mal@Evil Board Whispering]: psst.[6n") != std::string::npos;
  })) << bob_->Caller().Text();
  Marker("last");
  EXPECT_EQ(Shown(*bob_).find("dragon"), std::string::npos);
  EXPECT_EQ(Shown(*ann_).find("psst"), std::string::npos);

  // A roster with hostile names: listed filtered, with the board.
  json roster = {{"v", 1},
                 {"board", "evil"},
                 {"board_name", "Evil Board"},
                 {"players", {"\x1b[2JWiper", long_name, 42}}};
  ASSERT_EQ(broker_.Publish(kEvil, "quorbar/boards/evil/who", roster.dump(), true).code, 0);
  EXPECT_TRUE(
      rest_.WaitForLinkLog("barlink: dropped a message from evil: a player that is not a name\n"))
      << rest_.LinkLog();
  roster["players"] = {"\x1b[2JWiper", long_name};
  ASSERT_EQ(broker_.Publish(kEvil, "quorbar/boards/evil/who", roster.dump(), true).code, 0);
  ASSERT_TRUE(rest_.link().WaitUntil([&] {
    return ReadFile(rest_.File("BARLINK.WHO")) ==
           "Evil Board\t.[2JWiper\tevil\r\nEvil Board\t" + long_name.substr(0, 30) + "\tevil\r\n";
  })) << ReadFile(rest_.File("BARLINK.WHO"));

  // Through all of it the link went on; it stops cleanly.
  EXPECT_EQ(rest_.StopLink(), 0);
}

TEST_F(BarLinkHostileTest, AFloodIsCutToTheRateAndLogged) {
  Start({});  // the default rate: 5 lines a second, bursts of 10
  std::vector<std::string> flood;
  for (int i = 0; i < 100; ++i) flood.push_back(Text("spam " + std::to_string(1000 + i)));
  const auto start = std::chrono::steady_clock::now();
  ToolResult sent = broker_.PublishEach(kEvil, kEvilLines, flood);
  ASSERT_EQ(sent.code, 0) << sent.output;
  ASSERT_TRUE(rest_.WaitForLinkLog("barlink: board evil sent more than 5 lines a second: "))
      << rest_.LinkLog();
  // Good lines until one shows (the rate lets lines through again soon).
  int markers = 0;
  for (bool through = false; !through && markers < 20;) {
    const std::string text = "the flood is over " + std::to_string(++markers);
    ASSERT_EQ(broker_.Publish(kEvil, kEvilLines, Text(text)).code, 0);
    through = bob_->WaitUntil([&] { return Shown(*bob_).find("] " + text) != std::string::npos; },
                              1000ms);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int spam = Count(Shown(*bob_), "] spam 1");
  EXPECT_GE(spam, 10);  // the burst
  EXPECT_LE(spam, 10 + static_cast<int>(5 * seconds) + 1) << seconds << " s";
  EXPECT_EQ(Count(Shown(*ann_), "] spam 1"), spam);
  // Each dropped line is counted in the log, within a second or so.
  const auto dropped = [&] {
    const std::string log = rest_.LinkLog();
    int sum = 0;
    const std::string word = "lines a second: ";
    for (std::size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1)) {
      sum += std::atoi(log.c_str() + at + word.size());
    }
    return sum;
  };
  EXPECT_TRUE(rest_.link().WaitUntil([&] { return dropped() == 100 + markers - spam - 1; }))
      << rest_.LinkLog() << spam << " shown, " << markers << " markers";
}

}  // namespace
}  // namespace e2e
