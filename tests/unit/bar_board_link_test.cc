// The node's side of the link between boards, its pure pieces: the outbox
// record, the roster's lines and the choice of a whisper's target on
// another board.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bar/error_log.h"
#include "bar/post.h"
#include "bar/remote_whisper.h"
#include "bar_temp_dir.h"
#include "chatfiles/board_link.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/link_outbox.h"
#include "chatfiles/presence.h"
#include "chatfiles/remote_roster.h"
#include "door/session/door_session.h"
#include "platform/files/io_result.h"

namespace {

using qb::LinkRecordKind;

TEST(LinkRecord, SixFieldsFilteredAndCut) {
  struct Case {
    qb::LinkRecord record;
    std::string line;
  };
  const std::string long_name(40, 'n');
  const std::string long_text(300, 't');
  const Case kCases[] = {
      {{LinkRecordKind::kChat, 1766650000, "3", "Mara", "", "hello `%there"},
       "C\t1766650000\t3\tMara\t\thello `%there"},
      {{LinkRecordKind::kAction, 5, "03", "Mara", "", "waves"}, "A\t5\t03\tMara\t\twaves"},
      {{LinkRecordKind::kEntered, 5, "12", "Mara", "", ""}, "E\t5\t12\tMara\t\t"},
      {{LinkRecordKind::kLeft, 5, "12", "Mara", "", ""}, "L\t5\t12\tMara\t\t"},
      {{LinkRecordKind::kWhisper, 5, "1", "Mara", "Tobin@Dragon's Lair", " psst"},
       "W\t5\t1\tMara\tTobin@Dragon's Lair\t psst"},
      // No field can hold a separator, a line end or a terminal's escape.
      {{LinkRecordKind::kChat, 5, "1", "Ma\tra\x1b", "", "a\tb\r\nc\x7f\xff\x01\x80\xfe"},
       "C\t5\t1\tMa.ra.\t\ta.b..c...\x80\xfe"},
      {{LinkRecordKind::kWhisper, 5, "1", "Mara", "x\ty@z\n", "hi"}, "W\t5\t1\tMara\tx.y@z.\thi"},
      {{LinkRecordKind::kChat, 5, "1", long_name, "", long_text},
       "C\t5\t1\t" + std::string(30, 'n') + "\t\t" + std::string(255, 't')},
  };
  for (const Case& c : kCases) EXPECT_EQ(qb::LinkRecordLine(c.record), c.line) << c.line;
}

TEST(RemoteRoster, LinesNameABoardAPlayerAndTheBoardsId) {
  struct Case {
    const char* line;
    std::optional<qb::RemotePlayer> player;
  };
  const Case kCases[] = {
      {"Dragon's Lair\tMara\tdragon", {{"Dragon's Lair", "Mara", "dragon"}}},
      {"Bree\tAnna the Bold", {{"Bree", "Anna the Bold", ""}}},  // a line without the id
      {"Bree\tAn\tna", {{"Bree", "An", "na"}}},
      {"Bree\tAnna\tNo Id", std::nullopt},  // the third field is an id or nothing
      {"Bree\tAnna\t", std::nullopt},
      {"Bree\tAnna\tb\tc", std::nullopt},
      {"Bree\t`4Anna`0\tb", {{"Bree", "Anna", "b"}}},  // no colours that could hide the board
      {"`0Br\x1b[2Jee\tAnna", {{"Br.[2Jee", "Anna", ""}}},
      {"Bree", std::nullopt},
      {"\tAnna", std::nullopt},
      {"Bree\t", std::nullopt},
      {"Bree\t``", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : kCases) {
    const std::optional<qb::RemotePlayer> player = qb::ParseRemotePlayer(c.line);
    ASSERT_EQ(player.has_value(), c.player.has_value()) << c.line;
    if (!player) continue;
    EXPECT_EQ(player->board, c.player->board) << c.line;
    EXPECT_EQ(player->name, c.player->name) << c.line;
    EXPECT_EQ(player->id, c.player->id) << c.line;
  }
  // A board's shown name may carry its id after the 30 of its own name.
  const std::optional<qb::RemotePlayer> cut =
      qb::ParseRemotePlayer(std::string(70, 'b') + "\t" + std::string(40, 'p'));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->board, std::string(qb::kRemoteBoardLength, 'b'));
  EXPECT_EQ(cut->name, std::string(30, 'p'));
  EXPECT_EQ(qb::RemoteName({"Dragon's Lair", "Mara", "dragon"}), "Mara@Dragon's Lair");
}

using Kind = qb::RemoteWhisperTarget::Kind;

// The roster of the choice tables: two boards named alike, as the link
// shows a board that claims another's name ("Beta Den (bet)").
const std::vector<qb::RemotePlayer> kRoster{
    {"Bree", "Anna", "bree"},        {"Bree", "Mara", "bree"},
    {"Dragon", "Mara", "drg"},       {"Dragon's Lair", "Mara", "lair"},
    {"Dragon's Lair", "Al", "lair"}, {"Dusk", "Marabel", "dusk"},
    {"Beta Den", "Be01", "beta"},    {"Beta Den (bet)", "Be01", "bet"},
};

TEST(RemoteWhisperTarget, NameAndOptionalBoard) {
  struct Case {
    const char* line;
    Kind kind;
    int player;         // for kPlayer
    const char* named;  // cut from the text
    const char* board;  // handed to the link
  };
  constexpr Case kCases[] = {
      {"%WHIS ANNA HI", Kind::kPlayer, 0, "ANNA", ""},
      {"%WHIS MARA HI", Kind::kPlayer, 1, "MARA", ""},  // the link finds her boards
      {"%WHIS MARA@DRAGON'S LAIR HI", Kind::kPlayer, 3, "MARA@DRAGON'S LAIR", "Dragon's Lair"},
      {"%WHIS MARA@DRAGON HI", Kind::kPlayer, 2, "MARA@DRAGON", "Dragon"},  // whole before letters
      {"%WHIS MARA@DRAGON'S HI", Kind::kPlayer, 3, "MARA@DRAGON'S", "DRAGON'S"},
      {"%WHIS MARA@DR HI", Kind::kPlayer, 2, "MARA@DR", "DR"},  // first letters: the link decides
      {"%WHIS MARA@LAIR HI", Kind::kPlayer, 3, "MARA@LAIR", "lair"},  // by the board's id
      {"%WHIS MARA@BREE", Kind::kPlayer, 1, "MARA@BREE", "Bree"},
      {"%WHIS MARA@ HI", Kind::kPlayer, 1, "MARA", ""},  // no board named
      {"%WHIS BE01@BETA DEN HI", Kind::kPlayer, 6, "BE01@BETA DEN", "Beta Den"},
      {"%WHIS BE01@BETA DEN (BET) HI", Kind::kPlayer, 7, "BE01@BETA DEN (BET)", "Beta Den (bet)"},
      {"%WHIS BE01@BET HI", Kind::kPlayer, 7, "BE01@BET", "bet"},     // an id before first letters
      {"%WHIS BE01@BETA HI", Kind::kPlayer, 6, "BE01@BETA", "beta"},  // the real one's id
      {"%WHIS BE01@BE HI", Kind::kPlayer, 6, "BE01@BE", "BE"},        // both: the link refuses
      {"%WHIS MARA@NOWHERE HI", Kind::kNoSuchBoard, 0, "", ""},
      {"%WHIS ANNA@DRAGON HI", Kind::kNotThere, 0, "", ""},                 // a board she is not on
      {"%WHIS MARABEL@DUSK HI", Kind::kPlayer, 5, "MARABEL@DUSK", "Dusk"},  // the longer name
      {"%WHIS AL HI MARA", Kind::kPlayer, 4, "AL", ""},  // the name nearest after the word
      {"%WHIS ZED HI", Kind::kNone, 0, "", ""},
  };
  for (const Case& c : kCases) {
    const qb::RemoteWhisperTarget target = qb::ChooseRemoteWhisperTarget(c.line, kRoster);
    ASSERT_EQ(target.kind, c.kind) << c.line;
    if (target.kind != Kind::kPlayer) continue;
    EXPECT_EQ(target.player, static_cast<std::size_t>(c.player)) << c.line;
    EXPECT_EQ(target.named, c.named) << c.line;
    EXPECT_EQ(target.board, c.board) << c.line;
  }
  EXPECT_EQ(qb::ChooseRemoteWhisperTarget("%WHIS MARA HI", {}).kind, Kind::kNone);
}

class LinkFilesTest : public bar_test::LordDirTest {
 protected:
  void SetUp() override {
    LordDirTest::SetUp();
    qb::door.caller.localMode = true;
    qb::door.caller.userFirstName = "Me";
    qb::bar.nodeArgument = "2";
  }
  // A live holder of a lock, as a link stopped while it held it.
  int HoldLock(const std::string& name) {
    const int held = ::open(Host(name).c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_GE(held, 0);
    EXPECT_EQ(::flock(held, LOCK_SH), 0);
    return held;
  }
};

// The roster is read only while the board is linked, and a link that keeps
// its lock (frozen while it rewrote the file) holds no list up for long.
TEST_F(LinkFilesTest, RosterReadWhileLinkedAndNeverWaitedForLong) {
  Put("BARLINK.WHO", "Bree\tAnna\r\nDusk\tCorin\r\n");
  EXPECT_TRUE(qb::RemotePlayersInBar().value().empty());
  Put("BARLINK.ON", "");
  const std::vector<qb::RemotePlayer> players = qb::RemotePlayersInBar().value();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(qb::RemoteName(players[1]), "Corin@Dusk");
  EXPECT_FALSE(Has("BARLINK.WHX"));

  const int held = HoldLock("BARLINK.WHX");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(qb::RemotePlayersInBar().value().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ::close(held);
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_TRUE(Has("BARLINK.WHX"));  // another's lock stays
}

// A link frozen while it keeps the outbox's lock holds up no post: the
// records wait in the node, in order, until the lock is free.
TEST_F(LinkFilesTest, AFrozenLinkHoldsBackRecordsNotThePosts) {
  Put("INFO.3", "1\r\n");
  qb::ScanPresence(1);
  Put("BARLINK.ON", "");
  const int held = HoldLock("BARLINK.DAX");
  const auto start = std::chrono::steady_clock::now();
  qb::PostLine("one", false);
  qb::PostLine("two", true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(Get("NACT3.DAT"), "`0[`2Me`0] `%one\r\n`%Me `%two\r\n");
  EXPECT_FALSE(Has("BARLINK.DAT"));
  EXPECT_TRUE(qb::LinesHeld());
  ::close(held);
  std::filesystem::remove(Host("BARLINK.DAX"));
  EXPECT_TRUE(qb::RetryHeldLines());
  EXPECT_FALSE(qb::LinesHeld());
  EXPECT_TRUE(std::regex_match(
      Get("BARLINK.DAT"), std::regex("C\t[0-9]+\t2\tMe\t\tone\r\nA\t[0-9]+\t2\tMe\t\ttwo\r\n")))
      << Get("BARLINK.DAT");
  EXPECT_EQ(platform::IoResult(), 0);
}

// The faults the link files report, as a node's hook hears them.
std::vector<std::string>& Faults() {
  static std::vector<std::string> faults;
  return faults;
}

class LinkFileBoundsTest : public LinkFilesTest {
 protected:
  void SetUp() override {
    LinkFilesTest::SetUp();
    Faults().clear();
    qb::SetLinkFileFaultHook([](const std::string& file, const std::string& what) {
      EXPECT_EQ(platform::PendingIoResult(), 0) << "a failure left pending for the hook";
      Faults().push_back(file + ": " + what);
    });
    Put("BARLINK.ON", "");
  }
  void TearDown() override {
    qb::SetLinkFileFaultHook(nullptr);
    LinkFilesTest::TearDown();
  }
};

// A forged list is read no further than its bounds: a file larger than the
// link ever writes not at all, and no more than kMaxRemotePlayers players.
TEST_F(LinkFileBoundsTest, TheListOfOtherBoardsIsReadWithinItsBounds) {
  std::string forged;
  for (int i = 0; i < 2'000'000; ++i) forged += "Fake\tP" + std::to_string(i) + "\r\n";
  Put("BARLINK.WHO", forged);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(qb::RemotePlayersInBar().value().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(Faults(), std::vector<std::string>{"BARLINK.WHO: it is larger than 131000 bytes: "
                                               "nobody of another board is listed"});
  // Short lines: within the size, past the count.
  std::string many;
  for (int i = 0; i < 1500; ++i) many += "B\tP" + std::to_string(i) + "\r\n";
  ASSERT_LE(many.size(), qb::kMaxRemoteRosterBytes);
  Put("BARLINK.WHO", many);
  Faults().clear();
  const std::vector<qb::RemotePlayer> players = qb::RemotePlayersInBar().value();
  ASSERT_EQ(players.size(), qb::kMaxRemotePlayers);
  EXPECT_EQ(qb::RemoteName(players.back()), "P999@B");
  EXPECT_EQ(Faults(),
            std::vector<std::string>{"BARLINK.WHO: it lists more than 1000 players: the first "
                                     "are listed"});
  EXPECT_FALSE(Has("BARLINK.WHX"));
  EXPECT_EQ(platform::IoResult(), 0);
}

// What is no plain file at a link's name leaves the board unlinked for that
// use and ends nothing: the post goes on to the nodes, each fault reported.
TEST_F(LinkFileBoundsTest, NoPlainFileAtALinkNameEndsAPost) {
  Put("INFO.3", "1\r\n");
  qb::ScanPresence(1);
  const struct {
    const char* what;
    void (*make)(const std::string& host);
    const char* name;
    const char* fault;
  } kCases[] = {
      {"a FIFO at the outbox", [](const std::string& h) { ::mkfifo(h.c_str(), 0600); },
       "BARLINK.DAT", "BARLINK.DAT: it is no plain file"},
      {"a directory at the outbox", [](const std::string& h) { ::mkdir(h.c_str(), 0700); },
       "BARLINK.DAT", "BARLINK.DAT: it is no plain file"},
      {"a directory at the mark",
       [](const std::string& h) {
         std::filesystem::remove(h);
         ::mkdir(h.c_str(), 0700);
       },
       "BARLINK.ON", "BARLINK.ON: it is no plain file"},
      {"a FIFO at the list", [](const std::string& h) { ::mkfifo(h.c_str(), 0600); }, "BARLINK.WHO",
       "BARLINK.WHO: it is no plain file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Faults().clear();
    c.make(Host(c.name));
    qb::PostLine("still here", false);
    EXPECT_TRUE(qb::RemotePlayersInBar().value().empty());
    EXPECT_EQ(Get("NACT3.DAT"), "`0[`2Me`0] `%still here\r\n");
    EXPECT_FALSE(Faults().empty());
    for (const std::string& fault : Faults()) EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(platform::IoResult(), 0);
    std::filesystem::remove(Host(c.name));
    std::filesystem::remove(Host("NACT3.DAT"));
    Put("BARLINK.ON", "");
  }
}

// An outbox at its bound (the link away for long) takes no more records;
// once the link has taken them, it takes records again.
TEST_F(LinkFileBoundsTest, AFullOutboxTakesNoRecordsUntilTheLinkTakesThem) {
  const std::string record = "C\t1\t1\tAnn\t\t" + std::string(100, 'x') + "\r\n";
  std::string full;
  while (full.size() < qb::kMaxOutboxBytes) full += record;
  Put("BARLINK.DAT", full);
  qb::PostLine("one too many", false);
  EXPECT_EQ(Get("BARLINK.DAT"), full);
  ASSERT_EQ(Faults().size(), 1u);
  EXPECT_TRUE(Faults()[0].starts_with("BARLINK.DAT: it holds 1048576 bytes or more"))
      << Faults()[0];
  Put("BARLINK.DAT", record);
  qb::PostLine("taken", false);
  EXPECT_NE(Get("BARLINK.DAT").find("\ttaken\r\n"), std::string::npos);
  EXPECT_EQ(platform::IoResult(), 0);
}

// A control character in the data directory's name is refused, whoever
// reads it; the name is kept for the message that tells where it is.
TEST_F(LinkFilesTest, AControlCharacterInTheDataDirectoryIsRefused) {
  const struct {
    const char* line;
    qb::DataDirectoryRead read;
    std::size_t at;
  } kCases[] = {
      {"D:\\bar\\", qb::DataDirectoryRead::kRead, std::string_view::npos},
      {"", qb::DataDirectoryRead::kRead, std::string_view::npos},
      {"D:\\ba\tr\\", qb::DataDirectoryRead::kControlByte, 5},
      {"D:\\bar\x1b[2J\\", qb::DataDirectoryRead::kControlByte, 6},
      {"D:\\bar\x7f\\", qb::DataDirectoryRead::kControlByte, 6},
  };
  for (const auto& c : kCases) {
    Put("QUORBAR.dat", std::string("C:\\\r\n") + c.line + "\r\n");
    EXPECT_EQ(qb::ReadDataDirectory(), c.read) << c.line;
    EXPECT_EQ(qb::chat.dataDirectory.str(), c.line);
    EXPECT_EQ(qb::DataDirectoryControlByte(qb::chat.dataDirectory.view()), c.at) << c.line;
    EXPECT_EQ(platform::IoResult(), 0);
  }
  qb::chat.dataDirectory = "";
}

TEST(LinkRecord, RecordsTheEndCouldNotHandOverAreLoggedForTheLink) {
  const std::vector<std::string> entry =
      qb::UndeliveredEntry({{qb::kLinkRecipient, 2}, {4, 1}}, platform::Date{2026, 12, 25, 5});
  ASSERT_EQ(entry.size(), 6u);
  EXPECT_EQ(entry[3], "Lines not delivered");
  EXPECT_EQ(entry[4], "The link: 2");
  EXPECT_EQ(entry[5], "Node 4: 1");
}

// A name of this board's players in the line keeps the whisper on this
// board unless a player of another board is named with her board no
// farther from the word; and a local name followed by a board is never
// the local player's.
TEST(RemoteWhisperTarget, BeforeALocalNameOnlyWithHerBoard) {
  struct Case {
    const char* line;
    const char* local;  // the name of this board's player chosen
    Kind kind;
    int player;
  };
  constexpr Case kCases[] = {
      {"%WHIS MARA HI", "MARA", Kind::kNone, 0},         // a name of both boards: this board's
      {"%WHIS MARA@BREE HI", "MARA", Kind::kPlayer, 1},  // her board named
      {"%WHIS MARA@DRAGON'S LAIR HI", "AIR", Kind::kPlayer, 3},  // a local name in the board's
      {"%WHIS MARA@DRAG HI", "MARA", Kind::kPlayer, 2},          // her board's first letters
      {"%WHIS AL MARA@DRAGON HI", "AL", Kind::kNone, 0},         // the local name nearer the word
      {"%WHIS AR HI MARA", "AR", Kind::kNone, 0},
      {"%WHIS ANN@ALPA X1", "ANN", Kind::kNoSuchBoard, 0},    // never the local Ann
      {"%WHIS ANNA@ALPA X1", "ANNA", Kind::kNoSuchBoard, 0},  // nor the remote one
      {"%WHIS ANN@DUSK X1", "ANN", Kind::kNotThere, 0},
      {"%WHIS ANN@ HI", "ANN", Kind::kNone, 0},  // no board after the '@'
  };
  for (const Case& c : kCases) {
    const qb::LocalNamed local{qb::WhisperNamePosition(c.line, c.local), std::strlen(c.local)};
    const qb::RemoteWhisperTarget target = qb::ChooseRemoteWhisperTarget(c.line, kRoster, local);
    ASSERT_EQ(target.kind, c.kind) << c.line;
    if (target.kind == Kind::kPlayer) {
      EXPECT_EQ(target.player, static_cast<std::size_t>(c.player)) << c.line;
    }
  }
}

}  // namespace
