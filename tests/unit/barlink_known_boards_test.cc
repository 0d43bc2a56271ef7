// Boards known by their ids: the pins of their names, the routing of a
// whisper to one board, the mutes and the boards a sysop accepts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "barlink/known_boards.h"
#include "barlink/link_config.h"
#include "barlink/mute_list.h"
#include "barlink/remote_roster.h"
#include "barlink/stranger_gate.h"
#include "barlink/whisper_refusal.h"

namespace {

using Event = barlink::KnownBoards::Shown::Event;

TEST(KnownBoards, PinLinesAreAnIdABlankAndAName) {
  struct Case {
    const char* line;
    std::optional<barlink::Pin> pin;
  };
  const Case kCases[] = {
      {"beta Beta Den", barlink::Pin{"beta", "Beta Den"}},
      {"beta   Beta Den  ", barlink::Pin{"beta", "Beta Den"}},          // blanks trimmed
      {"cafe Caf\xc3\xa9 Noir", barlink::Pin{"cafe", "Caf\x82 Noir"}},  // UTF-8 to code page 437
      {"beta `4Beta\x1b Den", barlink::Pin{"beta", "Beta. Den"}},       // shown as a node would
      {"Beta Beta Den", std::nullopt},                                  // no id
      {"beta", std::nullopt},
      {"beta ", std::nullopt},
      {"evil Beta Den (beta)", std::nullopt},  // the form of a board without a pin
      {"", std::nullopt},
  };
  for (const Case& c : kCases) {
    const std::optional<barlink::Pin> pin = barlink::ParsePin(c.line);
    ASSERT_EQ(pin.has_value(), c.pin.has_value()) << c.line;
    if (!pin) continue;
    EXPECT_EQ(pin->id, c.pin->id) << c.line;
    EXPECT_EQ(pin->name, c.pin->name) << c.line;
    EXPECT_EQ(barlink::ParsePin(barlink::PinLine(*pin))->name, pin->name) << c.line;
  }
  barlink::KnownBoards known;
  // A second pin of an id or of a name (letter case aside) is none.
  EXPECT_EQ(known.Load({"beta Beta Den", "beta Other", "bet BETA DEN", "# note", "alpha\tAlpha"}),
            2u);
  EXPECT_EQ(known.Lines(), (std::vector<std::string>{"alpha Alpha", "beta Beta Den"}));
}

// What each message of a network shows, in order: the first claim of a
// name pins it; later claims of it, or other names, do not move it.
TEST(KnownBoards, TheFirstNameMetIsPinnedAndOthersShowTheirId) {
  barlink::KnownBoards known;
  ASSERT_EQ(known.Load({"beta Beta Den", "evil Dragon's Lair"}), 0u);
  known.Reserve("dragon", "Dragon's Lair");  // this board's own, whatever the file says
  struct Step {
    const char* id;
    const char* claimed;
    const char* shown;
    Event event;
  };
  constexpr Step kSteps[] = {
      {"beta", "Beta Den", "Beta Den", Event::kNone},
      {"bet", "Beta Den", "Beta Den (bet)", Event::kTaken},  // an impostor
      {"bet", "beta den", "beta den (bet)", Event::kNone},   // told once
      {"beta", "Charlie's Den", "Beta Den", Event::kRenamed},
      {"beta", "Other", "Beta Den", Event::kNone},
      {"cat", "Charlie's Den", "Charlie's Den", Event::kPinned},
      {"cat", "Charlie's Den", "Charlie's Den", Event::kNone},
      {"dog", "Alpha (cat)", "Alpha (cat) (dog)", Event::kOddName},
      {"evil", "DRAGON'S LAIR", "DRAGON'S LAIR (evil)", Event::kTaken},
      {"bet", "Bet's Own", "Bet's Own", Event::kPinned},  // its own name, once free
  };
  for (const Step& step : kSteps) {
    const barlink::KnownBoards::Shown shown = known.Show(step.id, step.claimed);
    EXPECT_EQ(shown.name, step.shown) << step.id << " " << step.claimed;
    EXPECT_EQ(shown.event, step.event) << step.id << " " << step.claimed;
  }
  EXPECT_EQ(known.Lines(),
            (std::vector<std::string>{"bet Bet's Own", "beta Beta Den", "cat Charlie's Den"}));

  // A full list pins nobody more; the boards met then show their ids.
  barlink::KnownBoards full;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < barlink::KnownBoards::kMaxPins; ++i) {
    lines.push_back("b" + std::to_string(i) + " Board " + std::to_string(i));
  }
  ASSERT_EQ(full.Load(lines), 0u);
  const barlink::KnownBoards::Shown late = full.Show("late", "Late Board");
  EXPECT_EQ(late.name, "Late Board (late)");
  EXPECT_EQ(late.event, Event::kFull);
  EXPECT_EQ(full.Lines().size(), barlink::KnownBoards::kMaxPins);
}

TEST(RemoteRoster, AWhisperGoesToTheOneBoardThatAnswers) {
  barlink::RemoteRoster roster;
  ASSERT_TRUE(roster.Set({"beta", "Beta Den", {"Be01", "Ann"}}));
  ASSERT_TRUE(roster.Set({"bet", "Beta Den (bet)", {"Be01"}}));
  ASSERT_TRUE(roster.Set({"dusk", "Dusk", {"Ann"}}));
  ASSERT_TRUE(roster.Set({"alpha", "bet", {"Zed"}}));  // a name that is another's id
  const barlink::RemoteRoster::Listed all = [](std::string_view, std::string_view) { return true; };
  using Ids = std::vector<std::string>;
  struct Case {
    const char* player;
    const char* board;
    Ids ids;
  };
  const Case kCases[] = {
      {"Be01", "Beta Den", {"beta"}},  // a whole name before first letters
      {"be01", "BETA DEN (BET)", {"bet"}},
      {"Be01", "bet", {"bet"}},    // the id
      {"Be01", "beta", {"beta"}},  // the id, though both names begin so
      {"Be01", "Be", {"bet", "beta"}},
      {"Be01", "", {"bet", "beta"}},  // no board named: both have him
      {"Ann", "", {"beta", "dusk"}},
      {"Ann", "du", {"dusk"}},
      {"Zed", "bet", {"alpha"}},
      {"Be01", "Dusk", {}},  // not there
      {"Nobody", "", {}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(roster.WhisperBoards(c.player, c.board, all), c.ids) << c.player << "@" << c.board;
  }
  // A muted player is no target.
  EXPECT_EQ(
      roster.WhisperBoards("Be01", "",
                           [](std::string_view board, std::string_view) { return board != "bet"; }),
      Ids{"beta"});
  EXPECT_EQ(barlink::WhisperRefusalLine("Be01", {"bet", "beta"}),
            "`0That user is on more than one board: Be01@bet, Be01@beta.");
  EXPECT_EQ(barlink::WhisperRefusalLine("Be01", {}), "`0That user is not in the bar.");
  const std::string many = barlink::WhisperRefusalLine("Be01", Ids(200, std::string(32, 'x')));
  EXPECT_LT(many.size(), 255u);
  EXPECT_TRUE(many.ends_with(", ....")) << many;
}

TEST(MuteList, WordsAreABoardOrANameAtABoard) {
  struct Case {
    const char* word;
    std::optional<barlink::Mute> mute;
  };
  const Case kCases[] = {
      {"bet", barlink::Mute{"bet", ""}},
      {"  bet ", barlink::Mute{"bet", ""}},
      {"Mal@evil", barlink::Mute{"evil", "MAL"}},
      {"Mal the Bold@evil", barlink::Mute{"evil", "MAL THE BOLD"}},
      {"a@b@evil", barlink::Mute{"evil", "A@B"}},  // a name may hold an '@'
      {"Caf\xc3\xa9@evil", barlink::Mute{"evil", "CAF\x82"}},
      {"Bet", std::nullopt},  // no board id
      {"Mal@Evil", std::nullopt},
      {"@evil", std::nullopt},
      {"Mal@", std::nullopt},
      {"M\tal@evil", std::nullopt},
      {"`4Mal@evil", std::nullopt},  // no player is called that
      {"Mal @evil", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : kCases) {
    const std::optional<barlink::Mute> mute = barlink::ParseMute(c.word);
    ASSERT_EQ(mute.has_value(), c.mute.has_value()) << c.word;
    if (mute) {
      EXPECT_EQ(*mute, *c.mute) << c.word;
    }
  }
  EXPECT_FALSE(barlink::ParseMute(std::string(31, 'n') + "@evil"));
  EXPECT_TRUE(barlink::ParseMute(std::string(30, 'n') + "@evil"));

  std::vector<std::string> lines{"# strangers", "bet"};
  EXPECT_FALSE(barlink::AddMute(lines, "bet"));
  EXPECT_TRUE(barlink::AddMute(lines, "Mal@evil"));
  EXPECT_FALSE(barlink::AddMute(lines, "MAL@evil"));
  EXPECT_FALSE(barlink::AddMute(lines, "Mal@Evil"));
  EXPECT_EQ(lines, (std::vector<std::string>{"# strangers", "bet", "Mal@evil"}));
  EXPECT_TRUE(barlink::RemoveMute(lines, *barlink::ParseMute("mal@evil")));
  EXPECT_FALSE(barlink::RemoveMute(lines, *barlink::ParseMute("mal@evil")));
  EXPECT_EQ(lines, (std::vector<std::string>{"# strangers", "bet"}));
}

TEST(StrangerGate, MutesAndTheAcceptedBoards) {
  barlink::StrangerGate open({});
  EXPECT_TRUE(open.SetMutes({"bet", "Mal@evil", "# a comment", "Not A Mute"}));
  EXPECT_FALSE(open.SetMutes({"bet", "Mal@evil"}));  // the same mutes
  EXPECT_TRUE(open.Admits("bet"));                   // kept, unlisted, for the day it is unmuted
  EXPECT_FALSE(open.Hears("bet", "Anyone"));
  EXPECT_FALSE(open.Lists("bet", "Anyone"));
  EXPECT_FALSE(open.Hears("evil", "mal"));
  EXPECT_FALSE(open.Lists("evil", "MAL"));
  EXPECT_TRUE(open.Hears("evil", "Malory"));
  EXPECT_TRUE(open.Lists("evil", "Malory"));
  EXPECT_TRUE(open.SetMutes({"Mal@evil"}));
  EXPECT_TRUE(open.Hears("bet", "Anyone"));

  barlink::StrangerGate some({"beta", "dusk"});
  EXPECT_TRUE(some.Admits("beta"));
  EXPECT_FALSE(some.Admits("bet"));
  EXPECT_FALSE(some.Admits("bet"));

  const barlink::ConfigResult read = barlink::ParseLinkConfig(
      "network = q\nboard_id = d\nboard_name = D\nboards = beta, dusk  alpha\n", "barlink.conf");
  ASSERT_TRUE(read.config) << read.error;
  EXPECT_EQ(read.config->boards, (std::vector<std::string>{"beta", "dusk", "alpha"}));
  EXPECT_TRUE(barlink::ParseLinkConfig("network = q\nboard_id = d\nboard_name = D\n", "c")
                  .config->boards.empty());
  for (const char* bad : {"boards = beta Dusk", "boards = ,", "boards ="}) {
    const barlink::ConfigResult refused = barlink::ParseLinkConfig(
        std::string("network = q\nboard_id = d\nboard_name = D\n") + bad + "\n", "barlink.conf");
    EXPECT_FALSE(refused.config) << bad;
    EXPECT_NE(refused.error.find("barlink.conf line 4, boards: "), std::string::npos)
        << refused.error;
  }
}

}  // namespace
