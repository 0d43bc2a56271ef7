// Message files, presence and whispers on a real LORD directory; what a
// node shows is read back from the local screen model (door in local mode).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <regex>

#include "bar/error_log.h"
#include "bar/post.h"
#include "bar/receive.h"
#include "bar/whisper.h"
#include "bar/whisper_target.h"
#include "bar_temp_dir.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/presence.h"
#include "door/session/door_session.h"
#include "door/terminal/door_output.h"
#include "platform/console/console.h"
#include "platform/files/descriptor_posix.h"
#include "platform/files/dos_error.h"
#include "platform/files/fault_injection.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"

namespace {

namespace console = platform::console;

TEST(LineKinds, AsWritten) {
  EXPECT_EQ(qb::ChatLine("Bob", "hello"), "`0[`2Bob`0] `%hello");
  EXPECT_EQ(qb::ActionLine("Bob", "has entered the bar."), "`%Bob `%has entered the bar.");
  EXPECT_EQ(qb::WhisperLine("Bob", "psst"), "`0[`2Bob `2Whispering`0]`2: `%psst");
}

// A typed line fits while every line it makes is read whole: 255 characters
// with the codes and the poster's name (a chat line adds 11 and the name; a
// whisper 27 and the name, less the word that is cut; clean mode may add
// one).
TEST(TypedLineFits, ByTheLongestLineItMakes) {
  struct Case {
    std::size_t name, typed;
    bool whisper, clean, fits;
  } const kCases[] = {
      {4, 240, false, false, true},   {4, 241, false, false, false}, {30, 214, false, false, true},
      {30, 215, false, false, false}, {30, 213, false, true, true},  {30, 214, false, true, false},
      {30, 203, true, false, true},   {30, 204, true, false, false},
  };
  for (const Case& c : kCases) {
    qb::door.caller.userFirstName = std::string(c.name, 'N');
    qb::bar.cleanMode = c.clean;
    std::string typed = c.whisper ? "%WHIS " : "";
    typed += std::string(c.typed - typed.size(), 'x');
    EXPECT_EQ(qb::TypedLineFits(typed), c.fits) << c.name << " " << c.typed << " " << c.whisper;
  }
  qb::bar.cleanMode = false;
}

TEST(WhisperTarget, NameNearestAfterTheWordWins) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
    int target;
  };
  const Case kCases[] = {
      {"%WHIS BOB HI", {"AL", "BOB"}, 1},
      {"%WHIS BOB HI AL", {"AL", "BOB"}, 1},   // a later name does not win
      {"AL: %WHIS BOB HI", {"AL", "BOB"}, 1},  // nor an earlier one
      {"%WHIS AL HI", {"AL", "BOB"}, 0},
      {"%WHIS BOBBY HI", {"BOB", "BOBBY"}, 1},  // the longer name on a tie
      {"%WHIS SAL HI", {"AL", "SAL"}, 1},       // a name inside a longer one
      {"HI BOB %WHIS", {"CAROL", "BOB"}, 1},    // found only before the word
      {"%WHIS NOBODY", {"AL", "", "BOB"}, -1},
      {"%WHIS  HI", {"", "X"}, -1},  // an empty name never matches
  };
  for (const Case& c : kCases)
    EXPECT_EQ(qb::ChooseWhisperTarget(c.line, c.names), c.target) << c.line;
}

TEST(WhisperTarget, CutsTheWordAndTheTargetsOccurrence) {
  struct Case {
    const char* line;
    const char* name;
    const char* rest;
  };
  constexpr Case kCases[] = {
      {"%whis bob hello", "Bob", " hello"},
      {"%WHIS BOB say hi to bob", "Bob", " say hi to bob"},
      {"bob, %whis Bob hello", "Bob", "bob,  hello"},  // the occurrence after the word
      {"hello bob %whis", "Bob", "hello  "},           // only before it
      {"%whis nobody", "", "nobody"},
  };
  for (const Case& c : kCases) {
    qb::Text<> line(c.line);
    qb::CutWhisperWords(line, c.name);
    EXPECT_EQ(line.str(), c.rest) << c.line;
  }
}

class ExchangeTest : public bar_test::LordDirTest {
 protected:
  void SetUp() override {
    LordDirTest::SetUp();
    qb::door.caller.localMode = true;
    qb::door.caller.userFirstName = "Me";
    qb::OpenDoorText();
    qb::DoorSetColor(7, 0);
    console::Window(1, 1, 80, 25);
    console::ClrScr();
    qb::bar.nodeArgument = "2";
  }
  static std::string Row(int y) {
    std::string row;
    for (int x = 1; x <= platform::kScreenColumns; ++x)
      row += static_cast<char>(console::Screen().At(x, y).ch);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  // A node info file as LORD writes it: line 1 the player number, line 6
  // the name, line 14 the clean mode.
  void Online(int node, int player, const std::string& name) {
    std::string info =
        std::to_string(player) + "\r\n0\r\nRIP NO\r\nFAIRY NO\r\n1\r\n" + name + "\r\n";
    for (int i = 7; i <= 14; ++i) info += "\r\n";
    Put("INFO." + std::to_string(node), info);
  }
  // Online as above and in the bar: his location file names it, and
  // PLAYER.DAT has his record.
  void InBar(int node, int player, const std::string& name) {
    Online(node, player, name);
    Put("OUT." + std::to_string(player), std::string(qb::kBarTitle) + "\r\n");
    std::string players = Get("PLAYER.DAT");
    players.resize(std::max(players.size(), static_cast<std::size_t>(player + 1) * 236), '\0');
    players[static_cast<std::size_t>(player) * 236] = static_cast<char>(name.size());
    players.replace(static_cast<std::size_t>(player) * 236 + 1, name.size(), name);
    Put("PLAYER.DAT", players);
  }
  // A node's guard as its live bar session holds it (with its mark); closed,
  // it is what a killed session leaves.
  int HoldGuard(int node) {
    const std::string guard = Host("NACT" + std::to_string(node) + ".RUN");
    Put("NACT" + std::to_string(node) + ".RUN", "1\r\n");
    const int fd = ::open(guard.c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return fd;
  }
  // A lock kept by a live holder (a node stopped while it holds it).
  int KeepLock(const std::string& name) {
    const int fd = ::open(Host(name).c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_SH), 0);
    return fd;
  }
  void ReleaseLock(const std::string& name, int fd) {
    std::filesystem::remove(Host(name));
    ::close(fd);
  }
};

TEST_F(ExchangeTest, PresenceFollowsTheNodeInfoFiles) {
  Online(1, 0, "A");
  Online(149, 1, "B");
  Put("info.7", "");
  std::filesystem::create_directory(Host("INFO.3"));  // not a file
  qb::chat.present[5] = true;
  qb::ScanPresence(1);
  for (int n = 0; n < qb::kPresenceNodes; ++n)
    EXPECT_EQ(qb::NodePresent(n), n == 1 || n == 7 || n == 149) << n;
  EXPECT_FALSE(qb::NodePresent(150));
}

TEST_F(ExchangeTest, RescanSignalRebuildsTheTableOnce) {
  Online(4, 0, "A");
  qb::RescanIfSignalled();  // no signal: the table stays
  EXPECT_FALSE(qb::NodePresent(4));
  // A signal is looked for as every node spells it.
  Put("rescan2.now", "");
  qb::RescanIfSignalled();
  EXPECT_FALSE(qb::NodePresent(4));
  Put("RESCAN2.NOW", "");
  qb::RescanIfSignalled();
  EXPECT_TRUE(qb::NodePresent(4));
  EXPECT_FALSE(Has("RESCAN2.NOW"));
  EXPECT_FALSE(Has("RESCAN2.NOX"));
}

// A signal this node may not delete (another user's, in a directory with
// the sticky bit: the delete is refused as access denied) does not end the
// session: it stays and asks for a rescan once more at the next post.
TEST_F(ExchangeTest, ASignalThatMayNotBeDeletedIsNoFailure) {
  Online(4, 0, "A");
  Put("RESCAN2.NOW", "");
  // The lock's creation, then the signal's delete.
  platform::testing::FailFileOperation(2, platform::kAccessDenied);
  qb::RescanIfSignalled();
  EXPECT_EQ(platform::PendingIoResult(), 0);
  EXPECT_TRUE(qb::NodePresent(4));
  EXPECT_TRUE(Has("RESCAN2.NOW"));
  EXPECT_FALSE(Has("RESCAN2.NOX"));
  Online(5, 1, "B");
  qb::RescanIfSignalled();
  EXPECT_TRUE(qb::NodePresent(5));
  EXPECT_FALSE(Has("RESCAN2.NOW"));
}

// A signal that is there already is left as it is: creating it again needs
// no write to another user's file.
TEST_F(ExchangeTest, AnExistingSignalIsLeftAsItIs) {
  Online(2, 0, "A");
  Put("RESCAN2.NOW", "left by another node");
  qb::ScanPresence(1);
  EXPECT_TRUE(qb::SignalPresentNodes());
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_EQ(Get("RESCAN2.NOW"), "left by another node");
}

TEST_F(ExchangeTest, SignalsGoToEveryPresentNodeInTheDataDirectory) {
  std::filesystem::create_directory(Host("chat"));
  qb::chat.dataDirectory = "chat\\";
  Online(2, 0, "A");
  Online(12, 1, "B");
  qb::ScanPresence(1);
  EXPECT_TRUE(qb::SignalPresentNodes());
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_TRUE(Has("chat/RESCAN2.NOW"));
  EXPECT_TRUE(Has("chat/RESCAN12.NOW"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("chat")), {}), 2);
}

TEST_F(ExchangeTest, PostGoesToEveryPresentNodeIncludingThePoster) {
  Online(2, 0, "Me");
  Online(9, 1, "B");
  qb::ScanPresence(1);
  qb::PostLine("hello", false);
  qb::PostLine("waves.", true);
  qb::PostLine("", false);  // nothing
  const std::string expected = "`0[`2Me`0] `%hello\r\n`%Me `%waves.\r\n";
  EXPECT_EQ(Get("NACT2.DAT"), expected);
  EXPECT_EQ(Get("NACT9.DAT"), expected);
  EXPECT_FALSE(Has("NACT2.DAX"));
  EXPECT_FALSE(Has("NACT9.DAX"));
}

// A failure that ends a post names its own file, also when a later
// recipient's lock had to be waited for before the failure was raised (a
// lock left behind by a node that is gone stands at NACT2.DAX, the lock of
// the poster's own copy, which comes last).
TEST_F(ExchangeTest, AFailedReleaseNamesItsLockThroughTheRestOfThePost) {
  Online(9, 1, "B");
  qb::ScanPresence(1);
  const std::int64_t before = platform::testing::FileOperationCount();
  qb::PostLine("to node 9 alone", false);
  // Its last operation is the release of NACT9.DAX.
  const std::int64_t one_append = platform::testing::FileOperationCount() - before;
  Online(2, 0, "Me");
  qb::ScanPresence(1);
  Put("NACT2.DAX", "");
  const std::string report = Host("report.txt");
  EXPECT_EXIT(
      {
        const int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(fd, 1);
        platform::testing::FailFileOperation(one_append, platform::kAccessDenied);
        qb::PostLine("to both", false);
      },
      ::testing::ExitedWithCode(5), "");
  const std::string text = Get("report.txt");
  EXPECT_TRUE(std::regex_search(
      text, std::regex("Runtime error 5 at [0-9A-F:]{9}\\.\nFile: NACT9\\.DAX\n$")))
      << text;
}

// A post rings the bell of every recipient but the poster, who reads its
// own copy as it goes back to its wait.
TEST_F(ExchangeTest, APostRingsEveryBellButThePostersOwn) {
  Online(2, 0, "Me");
  Online(9, 1, "B");
  qb::ScanPresence(1);
  const int own = platform::Fd(platform::OpenDoorbell(qb::MessageFileName("2")));
  const int other = platform::Fd(platform::OpenDoorbell(qb::MessageFileName("9")));
  ASSERT_GE(own, 0);
  ASSERT_GE(other, 0);
  qb::PostLine("hello", false);
  pollfd bells[] = {{own, POLLIN, 0}, {other, POLLIN, 0}};
  EXPECT_EQ(::poll(bells, 2, 100), 1);
  EXPECT_EQ(bells[0].revents, 0);
  EXPECT_NE(bells[1].revents & POLLIN, 0);
  ::close(own);
  ::close(other);
}

TEST_F(ExchangeTest, CleanModeFiltersOncePerPost) {
  for (int n : {2, 5, 7}) Online(n, n, "P" + std::to_string(n));
  qb::ScanPresence(1);
  qb::bar.cleanMode = true;
  qb::PostLine("damn it, damn", false);
  for (const char* file : {"NACT2.DAT", "NACT5.DAT", "NACT7.DAT"})
    EXPECT_EQ(Get(file), "`0[`2Me`0] `%Darn it, damn\r\n") << file;
}

TEST_F(ExchangeTest, PostToAMissingDataDirectoryIsPathNotFound) {
  Online(2, 0, "Me");
  qb::ScanPresence(1);
  qb::chat.dataDirectory = "gone\\";
  EXPECT_EXIT(qb::PostLine("hello", false), ::testing::ExitedWithCode(3), "");
}

TEST_F(ExchangeTest, ReceiveShowsEveryLineAndDeletesTheFile) {
  Put("NACT2.DAT", "`0[`2Bob`0] `%hi\r\n`%Bob `%waves.\r\n" + std::string(300, 'x') + "\r\n");
  qb::ReceiveLines();
  EXPECT_EQ(Row(1), "[Bob] hi");
  EXPECT_EQ(Row(2), "Bob waves.");
  EXPECT_EQ(Row(3), std::string(80, 'x'));  // 255 characters wrap over four rows
  EXPECT_EQ(Row(6), std::string(15, 'x'));
  EXPECT_EQ(Row(7), "");
  EXPECT_EQ(console::WhereY(), 7);
  EXPECT_FALSE(Has("NACT2.DAT"));
  EXPECT_FALSE(Has("NACT2.DAX"));
}

TEST_F(ExchangeTest, EmptyMessageFileShowsOneEmptyLine) {
  Put("NACT2.DAT", "");
  qb::ReceiveLines();
  EXPECT_EQ(console::WhereY(), 2);
  EXPECT_FALSE(Has("NACT2.DAT"));
  qb::ReceiveLines();  // nothing waits: nothing shown
  EXPECT_EQ(console::WhereY(), 2);
  EXPECT_EQ(platform::IoResult(), 0);
}

TEST_F(ExchangeTest, WhisperReachesOnlyTheNamedPlayer) {
  InBar(1, 0, "`%Al");
  InBar(150, 1, "`2Bob`0");  // one beyond the presence table
  InBar(3, 2, "Bobby");
  qb::bar.typedLine = "%wHiS bob tell Al hello";
  qb::Whisper();
  EXPECT_TRUE(qb::bar.handled);
  EXPECT_EQ(Get("NACT150.DAT"), "`0[`2Me `2Whispering`0]`2: `% tell Al hello\r\n");
  EXPECT_FALSE(Has("NACT1.DAT"));
  EXPECT_FALSE(Has("NACT3.DAT"));
  EXPECT_FALSE(Has("NACT2.DAT"));  // the whisperer's own file gets nothing
  EXPECT_EQ(Row(1), "[Me Whispering]:  tell Al hello");
}

// A name of this board with an '@' in it is never shown as another board's
// player would be: in every line it makes, the '@' is shown as '_'.
TEST_F(ExchangeTest, ANameWithTheBoardMarkIsShownWithoutIt) {
  qb::door.caller.userFirstName = "Be01@Beta Den";
  Online(2, 0, "Be01@Beta Den");
  InBar(3, 1, "Al");
  qb::ScanPresence(1);
  qb::PostLine("hi", false);
  qb::PostLine("waves", true);
  qb::bar.typedLine = "%WHIS al psst";
  qb::Whisper();
  qb::PostDeparture();
  EXPECT_EQ(
      Get("NACT3.DAT"),
      "`0[`2Be01_Beta Den`0] `%hi\r\n`%Be01_Beta Den `%waves\r\n"
      "`0[`2Be01_Beta Den `2Whispering`0]`2: `% psst\r\n`%Be01_Beta Den `%has left the bar.\r\n");
}

TEST_F(ExchangeTest, WhisperToNobody) {
  InBar(1, 0, "Al");
  qb::bar.typedLine = "%WHIS carol hi";
  qb::Whisper();
  EXPECT_TRUE(qb::bar.handled);
  EXPECT_EQ(Row(1), "That user is not in the bar.");
  EXPECT_FALSE(Has("NACT1.DAT"));
  EXPECT_FALSE(Has("INFO.X"));
}

// A whisper reaches whom the list shows, not a player who is online in LORD
// but elsewhere.
TEST_F(ExchangeTest, WhisperFindsOnlyPlayersInTheBar) {
  Online(1, 0, "Al");  // in LORD, not in the bar
  InBar(3, 2, "Cy");
  qb::bar.typedLine = "%WHIS al hi";
  qb::Whisper();
  EXPECT_EQ(Row(1), "That user is not in the bar.");
  EXPECT_FALSE(Has("NACT1.DAT"));
  qb::bar.typedLine = "%WHIS cy hi";
  qb::Whisper();
  EXPECT_EQ(Get("NACT3.DAT"), "`0[`2Me `2Whispering`0]`2: `% hi\r\n");
}

// The departure a session posts from its exit chain: to every other present
// node, not to its own file; a lock that stays taken is passed over after
// the wait's bound, and the rest still get the line.
TEST_F(ExchangeTest, DepartureGoesToTheOthersAndPassesOverAHeldLock) {
  for (int node : {1, 2, 3}) Online(node, node, "P");
  qb::ScanPresence(0);
  const int held = ::open(Host("NACT1.DAX").c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);  // a live holder
  const auto start = std::chrono::steady_clock::now();
  qb::PostDeparture();
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(held);
  // The bound is kept on the platform's millisecond clock, which may have
  // been read just before its next tick.
  EXPECT_GE(took, std::chrono::milliseconds(qb::kDepartureWaitMs - 1));
  EXPECT_LT(took, std::chrono::milliseconds(qb::kDepartureWaitMs + 1000));
  EXPECT_FALSE(Has("NACT1.DAT"));
  EXPECT_FALSE(Has("NACT2.DAT"));  // the node's own
  EXPECT_EQ(Get("NACT3.DAT"), "`%Me `%has left the bar.\r\n");
  EXPECT_EQ(platform::IoResult(), 0);
}

// On a linked board the departure goes to the link's outbox too, and a link
// that stays frozen on its outbox's lock holds it up no longer than a node.
TEST_F(ExchangeTest, DepartureReachesTheLinkWithinTheSameBound) {
  for (int node : {2, 3}) Online(node, node, "P");
  qb::ScanPresence(0);
  Put("BARLINK.ON", "");
  const int held = ::open(Host("BARLINK.DAX").c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  const auto start = std::chrono::steady_clock::now();
  qb::PostDeparture();
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(held);
  std::filesystem::remove(Host("BARLINK.DAX"));
  EXPECT_LT(took, std::chrono::milliseconds(qb::kDepartureWaitMs + 1000));
  EXPECT_EQ(Get("NACT3.DAT"), "`%Me `%has left the bar.\r\n");
  EXPECT_FALSE(Has("BARLINK.DAT"));
  EXPECT_EQ(platform::IoResult(), 0);

  qb::PostDeparture();
  EXPECT_TRUE(std::regex_match(Get("BARLINK.DAT"), std::regex("L\t[0-9]+\t2\tMe\t\t\r\n")))
      << Get("BARLINK.DAT");
  EXPECT_FALSE(Has("BARLINK.DAX"));
}

// A post goes to the nodes of the table that still have a reader: a live
// session of ours, or (no guard, or one being made) a node info file that
// is still there. A node whose session of ours died, or whose player has
// gone since the table was built, gets nothing; the departure likewise.
TEST_F(ExchangeTest, ALineGoesOnlyToNodesThatStillHaveAReader) {
  for (int node = 1; node <= 7; ++node) Online(node, node, "P");
  qb::ScanPresence(1);
  const int one = HoldGuard(1);
  ::close(HoldGuard(3));  // killed
  std::filesystem::remove(Host("INFO.3"));
  std::filesystem::remove(Host("INFO.5"));  // gone, no guard
  const int six = HoldGuard(6);
  std::filesystem::remove(Host("INFO.6"));  // still in the bar
  Put("NACT7.RUN", "");                     // a guard being made
  qb::PostLine("hello", false);
  qb::PostDeparture();
  for (int node = 1; node <= 7; ++node) {
    const std::string file = "NACT" + std::to_string(node) + ".DAT";
    std::string expected;
    if (node != 3 && node != 5) expected = "`0[`2Me`0] `%hello\r\n";
    if (node != 2 && node != 3 && node != 5) expected += "`%Me `%has left the bar.\r\n";
    EXPECT_EQ(Has(file) ? Get(file) : "", expected) << file;
  }
  EXPECT_EQ(platform::IoResult(), 0);
  ::close(one);
  ::close(six);
}

// Lines held longer than the age bound go too, each bound's cost told as
// it bites (the link logs it) and again at the end.
TEST_F(ExchangeTest, HeldLinesOlderThanTheAgeBoundAreDropped) {
  Online(2, 0, "Me");
  Online(3, 1, "B");
  qb::ScanPresence(1);
  const int guard = HoldGuard(3);
  const int kept = KeepLock("NACT3.DAX");
  static_cast<void>(qb::TakeHeldLinesDropped());  // what tests before this one cost
  qb::PostLine("stale", false);
  EXPECT_TRUE(qb::LinesHeld());
  // The bound set after the line is held, so the post itself cannot drop it.
  qb::SetHeldLineMaxAge(0);
  const std::int64_t held_at = platform::MonotonicMs();
  while (platform::MonotonicMs() == held_at) {
  }
  ReleaseLock("NACT3.DAX", kept);
  EXPECT_TRUE(qb::RetryHeldLines());
  qb::SetHeldLineMaxAge(qb::kMaxHeldSeconds);
  EXPECT_FALSE(qb::LinesHeld());
  EXPECT_FALSE(Has("NACT3.DAT"));
  const std::vector<qb::UndeliveredLines> bitten = qb::TakeHeldLinesDropped();
  ASSERT_EQ(bitten.size(), 1u);
  EXPECT_EQ(bitten[0].node, 3);
  EXPECT_EQ(bitten[0].lines, 1u);
  EXPECT_TRUE(qb::TakeHeldLinesDropped().empty());
  const std::vector<qb::UndeliveredLines> lost =
      qb::DeliverHeldLinesAtEnd(qb::MessageFileName(qb::bar.nodeArgument));
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].lines, 1u);
  EXPECT_EQ(platform::IoResult(), 0);
  ::close(guard);
}

// Lines held for a node whose lock stays kept are bounded, the oldest going
// first; once the node's session dies they are dropped unseen, and the end
// tells the sysop what the bound cost.
TEST_F(ExchangeTest, HeldLinesAreBoundedAndDroppedWhenTheirNodeDies) {
  Online(2, 0, "Me");
  Online(3, 1, "B");
  qb::ScanPresence(1);
  const int guard = HoldGuard(3);
  int kept = KeepLock("NACT3.DAX");
  const std::size_t posted = qb::kMaxHeldLines + 3;
  for (std::size_t i = 1; i <= posted; ++i) qb::PostLine("line " + std::to_string(i), false);
  EXPECT_TRUE(qb::LinesHeld());
  EXPECT_FALSE(Has("NACT3.DAT"));
  ReleaseLock("NACT3.DAX", kept);
  EXPECT_TRUE(qb::RetryHeldLines());
  EXPECT_FALSE(qb::LinesHeld());
  const std::string got = Get("NACT3.DAT");
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), static_cast<long>(qb::kMaxHeldLines));
  EXPECT_TRUE(got.starts_with("`0[`2Me`0] `%line 4\r\n")) << got.substr(0, 40);
  EXPECT_TRUE(got.ends_with("`%line " + std::to_string(posted) + "\r\n"));

  kept = KeepLock("NACT3.DAX");
  qb::PostLine("for the dead", false);
  EXPECT_TRUE(qb::LinesHeld());
  ::close(guard);  // its session is killed
  EXPECT_TRUE(qb::RetryHeldLines());
  EXPECT_FALSE(qb::LinesHeld());
  ReleaseLock("NACT3.DAX", kept);
  EXPECT_EQ(Get("NACT3.DAT"), got);

  qb::LogUndeliveredLines(qb::DeliverHeldLinesAtEnd(qb::MessageFileName(qb::bar.nodeArgument)));
  EXPECT_NE(Get("QUORBAR.ERR").find("Lines not delivered\r\nNode 3: 3\r\n"), std::string::npos)
      << Get("QUORBAR.ERR");
  EXPECT_EQ(platform::IoResult(), 0);
}

}  // namespace
