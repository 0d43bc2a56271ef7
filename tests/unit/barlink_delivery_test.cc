// Lines of other boards into this board's mailboxes, and the players the
// link finds in this board's bar, in a real LORD directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "barlink/delivery.h"
#include "barlink/own_roster.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "platform_temp_dir.h"

namespace {

class DeliveryTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    qb::chat = qb::ChatDirectory{};
  }
  bool Has(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }
  void Player(int record, const std::string& name) {
    std::string players = Get("PLAYER.DAT");
    players.resize(std::max(players.size(), static_cast<std::size_t>(record + 1) * 236), '\0');
    players[static_cast<std::size_t>(record) * 236] = static_cast<char>(name.size());
    players.replace(static_cast<std::size_t>(record) * 236 + 1, name.size(), name);
    Put("PLAYER.DAT", players);
  }
  // The player online on the node; in the bar unless told otherwise.
  void Visit(int node, int record, const std::string& name, bool in_bar = true) {
    Player(record, name);
    Put("INFO." + std::to_string(node), std::to_string(record) + "\r\n0\r\n\r\n\r\n0\r\nName\r\n");
    if (in_bar) Put("OUT." + std::to_string(record), std::string(qb::kBarTitle) + "\r\n");
  }
  // A line of board dragon numbered seq to the present nodes.
  int Deliver(std::string_view shown, std::string& error, std::int64_t seq = 0) {
    if (seq == 0) seq = ++seq_;
    return deliveries_.Deliver(Id(seq), shown, barlink::PresentNodes(), error);
  }
  static barlink::DeliveredId Id(std::int64_t seq) {
    return {"dragon-e-L" + std::to_string(seq), "dragon", "e", seq};
  }
  // BARLINK.GOT's record of line seq: to node, or done (0).
  static std::string Noted(std::int64_t seq, int node = 0) {
    return "dragon-e-L" + std::to_string(seq) + "\tdragon\te\t" + std::to_string(seq) +
           (node > 0 ? "\t" + std::to_string(node) : "") + "\r\n";
  }
  // The holder's lock file of a mailbox, marked with a shared advisory lock.
  int Keep(const std::string& lock) {
    const int fd = ::open(Host(lock).c_str(), O_RDONLY | O_CREAT | O_EXCL, 0666);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_SH), 0);
    return fd;
  }
  void Release(const std::string& lock, int fd) {
    std::filesystem::remove(Host(lock));
    ::close(fd);
  }

  barlink::DeliveredIds notes_{16};
  barlink::Deliveries deliveries_{notes_};
  std::int64_t seq_ = 0;
};

barlink::LineMessage Remote(barlink::LineKind kind, const std::string& text) {
  barlink::LineMessage line;
  line.kind = kind;
  line.board = "dragon";
  line.boardName = "Dragon's Lair";
  line.name = "Mara";
  line.text = text;
  return line;
}

// The bar's line forms, the remote player in light cyan with his board and
// his text in light grey, without the codes he sent.
TEST(DisplayLine, ShowsTheRemotePlayerWithHisBoardInColoursOfHisOwn) {
  using barlink::LineKind;
  EXPECT_EQ(barlink::DisplayLine(Remote(LineKind::kChat, "`4hi  there")),
            "`0[`!Mara@Dragon's Lair`0] `7hi there");
  EXPECT_EQ(barlink::DisplayLine(Remote(LineKind::kAction, "waves")),
            "`!Mara@Dragon's Lair `7waves");
  EXPECT_EQ(barlink::DisplayLine(Remote(LineKind::kEntered, "")),
            "`!Mara@Dragon's Lair `7has entered the bar.");
  EXPECT_EQ(barlink::DisplayLine(Remote(LineKind::kLeft, "")),
            "`!Mara@Dragon's Lair `7has left the bar.");
  EXPECT_EQ(barlink::DisplayLine(Remote(LineKind::kWhisper, "psst")),
            "`0[`!Mara@Dragon's Lair `2Whispering`0]`2: `7psst");
}

// A text that one line a node reads whole cannot hold goes on in a second,
// in the same append.
TEST(DisplayLine, ALongTextGoesOnInALineOfItsOwn) {
  barlink::LineMessage line = Remote(barlink::LineKind::kChat, std::string(230, 'x'));
  const std::string head = "`0[`!Mara@Dragon's Lair`0] `7";
  EXPECT_EQ(barlink::DisplayLine(line), head + std::string(255 - head.size(), 'x') + "\r\n" + head +
                                            std::string(230 - (255 - head.size()), 'x'));
}

TEST_F(DeliveryTest, EveryPresentNodeGetsTheLineUnderItsLock) {
  Visit(1, 0, "Bob");
  Visit(3, 1, "Carl", false);  // online, not in the bar: present all the same
  Put("NACT3.DAT", "`%earlier\r\n");
  std::string error;
  EXPECT_EQ(Deliver("`%line", error), 0) << error;
  EXPECT_EQ(Get("NACT1.DAT"), "`%line\r\n");
  EXPECT_EQ(Get("NACT3.DAT"), "`%earlier\r\n`%line\r\n");
  EXPECT_FALSE(Has("NACT2.DAT"));
  EXPECT_FALSE(Has("NACT1.DAX"));
  EXPECT_FALSE(Has("NACT3.DAX"));
}

TEST_F(DeliveryTest, AMailboxThatCannotTakeTheLineIsReportedAndTheOthersStillGetIt) {
  Visit(1, 0, "Bob");
  Visit(2, 1, "Carl");
  std::filesystem::create_directory(Host("NACT1.DAT"));  // no file can be made there
  std::string error;
  EXPECT_EQ(Deliver("`%line", error), 1);
  // Named as the link names every file that fails: the file, the code as the
  // bar's error log has it.
  EXPECT_TRUE(
      error.ends_with("NACT1.DAT: error 5 (File access denied); run barlink as the user "
                      "and group the nodes run as"))
      << error;
  EXPECT_EQ(Get("NACT2.DAT"), "`%line\r\n");
  // The mailbox that failed is given up: the line is done without it.
  EXPECT_EQ(Get("BARLINK.GOT"), Noted(1, 2) + Noted(1));
  EXPECT_EQ(platform::IoResult(), 0);  // nothing left pending
}

// The bar's files that cannot be read end no link: the whisper and the
// roster say why, and nothing is left pending.
TEST_F(DeliveryTest, ABarThatCannotBeReadIsAReasonNotAnEnd) {
  Visit(1, 0, "Bob");
  std::filesystem::remove(Host("PLAYER.DAT"));
  std::filesystem::create_directory(Host("PLAYER.DAT"));
  std::string error;
  EXPECT_EQ(barlink::NodeOfPlayer("Bob", error), -1);
  EXPECT_NE(error.find("PLAYER.DAT: error "), std::string::npos) << error;
  EXPECT_FALSE(barlink::OwnPlayers());
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_FALSE(Has("PLAYER.DAX"));
}

TEST_F(DeliveryTest, AWhisperFindsTheNamedPlayerInTheBar) {
  Visit(1, 0, "`2Bob");
  Visit(2, 4, "Mara");
  Visit(5, 2, "Carl", false);
  std::string error;
  EXPECT_EQ(barlink::NodeOfPlayer("bob", error), 1);
  EXPECT_EQ(barlink::NodeOfPlayer("MARA", error), 2);
  EXPECT_EQ(barlink::NodeOfPlayer("Carl", error), 0);  // not in the bar
  EXPECT_EQ(barlink::NodeOfPlayer("Zed", error), 0);
  EXPECT_EQ(barlink::OwnPlayers(), (std::vector<std::string>{"Bob", "Mara"}));
}

// A node whose bar session died reads nothing: no line of another board
// goes there, and neither a whisper nor the board's roster finds its player.
TEST_F(DeliveryTest, ANodeWhoseSessionDiedGetsNothingAndNamesNobody) {
  Visit(1, 0, "Bob");
  Visit(2, 1, "Mara");
  Put("NACT2.RUN", "4242\r\n");  // left by a session that was killed
  std::string error;
  EXPECT_EQ(Deliver("`%line", error), 0) << error;
  EXPECT_EQ(Get("NACT1.DAT"), "`%line\r\n");
  EXPECT_FALSE(Has("NACT2.DAT"));
  EXPECT_EQ(barlink::NodeOfPlayer("Mara", error), 0);
  EXPECT_EQ(barlink::OwnPlayers(), std::vector<std::string>{"Bob"});
}

// A mailbox whose lock a live holder keeps (a node stopped while it held
// it) holds up neither the delivery nor the other nodes: its lines wait, in
// order, and go in once the lock is free; what a stop still finds kept is
// logged as a leaving node tells it.
TEST_F(DeliveryTest, AKeptMailboxIsPassedOverAndGetsItsLinesInOrderLater) {
  Visit(1, 0, "Bob");
  Visit(2, 1, "Carl");
  int kept = Keep("NACT1.DAX");
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  for (const char* line : {"`%one", "`%two", "`%three"}) {
    EXPECT_EQ(Deliver(line, error), 0) << error;
  }
  // A moment for the first look back at the kept lock, none for the rest;
  // bounded generously, for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(Get("NACT2.DAT"), "`%one\r\n`%two\r\n`%three\r\n");
  EXPECT_FALSE(Has("NACT1.DAT"));
  EXPECT_TRUE(barlink::HoldingLines());
  barlink::RetryHeldDeliveries();  // still kept: one look
  EXPECT_FALSE(Has("NACT1.DAT"));
  // Each append is noted as it is made; the lines wait for node 1.
  std::string noted = Noted(1, 2) + Noted(2, 2) + Noted(3, 2);
  EXPECT_EQ(Get("BARLINK.GOT"), noted);

  Release("NACT1.DAX", kept);
  barlink::RetryHeldDeliveries();
  EXPECT_FALSE(barlink::HoldingLines());
  EXPECT_EQ(Get("NACT1.DAT"), "`%one\r\n`%two\r\n`%three\r\n");
  // The held lines' append is noted, and with it each line is done.
  noted += Noted(1, 1) + Noted(1) + Noted(2, 1) + Noted(2) + Noted(3, 1) + Noted(3);
  EXPECT_EQ(Get("BARLINK.GOT"), noted);

  // Kept again when the link is asked to stop: one more look, then the
  // count is logged, and no wait outlasts the stop.
  kept = Keep("NACT1.DAX");
  EXPECT_EQ(Deliver("`%four", error), 0) << error;
  EXPECT_EQ(Deliver("`%five", error), 0) << error;
  qb::SetLockWaitCheck([] { return false; });  // as once a stop is asked
  testing::internal::CaptureStderr();
  const auto stop = std::chrono::steady_clock::now();
  barlink::DeliverHeldAtStop();
  EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(500));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "barlink: 2 line(s) for node 1 could not be delivered.\n");
  qb::SetLockWaitCheck(nullptr);
  EXPECT_FALSE(barlink::HoldingLines());
  EXPECT_EQ(Get("NACT1.DAT"), "`%one\r\n`%two\r\n`%three\r\n");
  // What the stop gave up is done without node 1.
  EXPECT_EQ(Get("BARLINK.GOT"), noted + Noted(4, 2) + Noted(5, 2) + Noted(4) + Noted(5));
  EXPECT_EQ(platform::IoResult(), 0);
  Release("NACT1.DAX", kept);
}

// A link killed after some appends of a line: the broker hands the line
// again, and the restarted link gives it only to the present nodes whose
// mailboxes lack it; a line every node had is only noted done.
TEST_F(DeliveryTest, ALineHandedAgainAfterARestartGoesOnlyWhereItIsMissing) {
  Visit(1, 0, "Bob");
  Visit(2, 1, "Carl");
  Put("NACT1.DAT", "`%seven\r\n`%eight\r\n");
  Put("BARLINK.GOT", Noted(5, 1) + Noted(5) + Noted(7, 1) + Noted(8, 1) + Noted(8, 2));
  std::vector<barlink::NotedLine> lines;
  std::string error;
  ASSERT_TRUE(notes_.Load(lines, error)) << error;
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].line.id, "dragon-e-L5");
  EXPECT_TRUE(lines[0].done);
  EXPECT_EQ(lines[1].line.seq, 7);
  EXPECT_EQ(lines[1].nodes, std::vector<int>{1});
  EXPECT_FALSE(lines[1].done);
  EXPECT_EQ(lines[2].nodes, (std::vector<int>{1, 2}));
  for (const barlink::NotedLine& noted : lines) deliveries_.Served(noted.line.id, noted.nodes);

  EXPECT_EQ(Deliver("`%seven", error, 7), 0) << error;
  EXPECT_EQ(Deliver("`%eight", error, 8), 0) << error;
  EXPECT_EQ(Get("NACT1.DAT"), "`%seven\r\n`%eight\r\n");
  EXPECT_EQ(Get("NACT2.DAT"), "`%seven\r\n");
  EXPECT_EQ(Get("BARLINK.GOT"), Noted(5, 1) + Noted(5) + Noted(7, 1) + Noted(8, 1) + Noted(8, 2) +
                                    Noted(7, 2) + Noted(7) + Noted(8));
}

// BARLINK.GOT stays bounded: the records of the newest lines are kept, and
// the file is rewritten with a done line in one record; a record that is
// not one (an old form aside: a done line without nodes) is passed over.
TEST_F(DeliveryTest, TheNotesKeepTheNewestLinesInABoundedFile) {
  Visit(1, 0, "Bob");
  std::string error;
  for (int i = 0; i < 40; ++i) ASSERT_EQ(Deliver("`%line", error), 0) << error;
  std::string newest;
  for (int seq = 25; seq <= 40; ++seq) newest += Noted(seq);
  EXPECT_EQ(Get("BARLINK.GOT"), newest);

  Put("BARLINK.GOT", "junk\r\n" + Noted(3) + "dragon-e-L4\tdragon\te\t4\t0\r\n" +
                         "dragon-e-L4\tdragon\te\t4\t1\tx\r\n" + newest);
  barlink::DeliveredIds again(16);
  std::vector<barlink::NotedLine> lines;
  ASSERT_TRUE(again.Load(lines, error)) << error;
  ASSERT_EQ(lines.size(), 16U);
  EXPECT_EQ(lines.front().line.seq, 25);
  EXPECT_EQ(lines.back().line.id, "dragon-e-L40");
}

}  // namespace
