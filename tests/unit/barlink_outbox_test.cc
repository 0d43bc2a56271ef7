// The outbox between the nodes and the link: its records, and its file as
// the link reads it and takes lines out of it while nodes append.
#include <gtest/gtest.h>

#include "barlink/link_files.h"
#include "barlink/outbox_record.h"
#include "chatfiles/chat_directory.h"
#include "platform_temp_dir.h"

namespace {

using barlink::LineKind;

TEST(OutboxRecord, ReadsEachKind) {
  struct Case {
    const char* line;
    LineKind kind;
    const char* name;
    const char* target;
    const char* text;
  };
  // A record is six tab-separated fields: kind letter, seconds, node, name, target, text. Kinds
  // without a target or text still carry the empty fields, so the tabs stay. The text is taken as
  // it stands: colour codes and the leading blank of " psst" survive, and a whisper may be empty.
  const Case kCases[] = {
      {"C\t1767000000\t3\tMara\t\thello `2there", LineKind::kChat, "Mara", "", "hello `2there"},
      {"A\t1767000000\t3\tMara\t\twaves", LineKind::kAction, "Mara", "", "waves"},
      {"E\t1767000000\t3\tMara\t\t", LineKind::kEntered, "Mara", "", ""},
      {"L\t1767000000\t03\tMara\t\t", LineKind::kLeft, "Mara", "", ""},
      {"W\t1767000000\t3\tMara\tBob@Dragon's Lair\t psst", LineKind::kWhisper, "Mara",
       "Bob@Dragon's Lair", " psst"},
      {"W\t1767000000\t3\tMara\tBob@Dragon's Lair\t", LineKind::kWhisper, "Mara",
       "Bob@Dragon's Lair", ""},
  };
  for (const Case& c : kCases) {
    const std::optional<barlink::OutboxRecord> record = barlink::ParseOutboxRecord(c.line);
    ASSERT_TRUE(record) << c.line;
    EXPECT_EQ(record->kind, c.kind) << c.line;
    EXPECT_EQ(record->seconds, 1767000000) << c.line;
    EXPECT_EQ(record->name, c.name) << c.line;
    EXPECT_EQ(record->target, c.target) << c.line;
    EXPECT_EQ(record->text, c.text) << c.line;
  }
  // The node is kept as text, so the leading zero of "03" survives; a number would turn it into 3.
  EXPECT_EQ(barlink::ParseOutboxRecord("L\t1\t03\tMara\t\t")->node, "03");
  // Defensive: a node of another build may not filter; nothing unfiltered
  // goes on.
  const auto raw = barlink::ParseOutboxRecord(
      "C\t1\t1\tMa\x1b"
      "ra\t\tx\x07y\xff" +
      std::string(300, 'z'));
  // Unlike the lines of the next test, this one is repaired rather than refused. The escape, bell
  // and 255 bytes each become a '.', and the text of 4 + 300 = 304 characters is cut to 255.
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->name, "Ma.ra");
  EXPECT_EQ(raw->text.substr(0, 4), "x.y.");
  EXPECT_EQ(raw->text.size(), 255u);
}

TEST(OutboxRecord, NamesCutAtABlankEndWithoutIt) {
  const std::string long_name = std::string(29, 'M') + " Tobin";
  const auto chat = barlink::ParseOutboxRecord("C\t1\t1\t" + long_name + "\t\thi");
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->name, std::string(29, 'M'));
  std::string player, board;
  // A board's shown name may be longer than a player's ("name (id)").
  ASSERT_TRUE(barlink::SplitTarget("Bob@" + long_name + "  ", player, board));
  EXPECT_EQ(board, long_name);
  // A whisper that names no board leaves the board to the link.
  ASSERT_TRUE(barlink::SplitTarget("Bob@", player, board));
  EXPECT_EQ(player, "Bob");
  EXPECT_EQ(board, "");
}

TEST(OutboxRecord, RefusesWhatIsNoRecord) {
  for (const char* line : {
           "",
           "C",
           "C\t1\t1\tMara\t",
           "X\t1\t1\tMara\t\thi",
           "CC\t1\t1\tMara\t\thi",
           "C\tsoon\t1\tMara\t\thi",
           "C\t1\t\tMara\t\thi",
           "C\t1\tA\tMara\t\thi",
           "C\t1\t1\t\t\thi",
           "C\t1\t1\t`2\t\thi",
           "C\t1\t1\tMara\t\t",
           "C\t1\t1\tMara\t\thi\tthere",
           "W\t1\t1\tMara\tBob\thi",
           "W\t1\t1\tMara\t@Dragon\thi",
       }) {
    EXPECT_FALSE(barlink::ParseOutboxRecord(line)) << line;
  }
}

// The time and the node of a record: plain decimal digits, up to 18 and 10
// of them, nothing else.
TEST(OutboxRecord, TimeAndNodeAreDigitsOnly) {
  struct Case {
    const char* seconds;
    const char* node;
    bool read;
    long long value;
  };
  const Case kCases[] = {
      {"0", "1", true, 0},
      {"000000000000000001", "0000000003", true, 1},
      {"999999999999999999", "9999999999", true, 999999999999999999},
      {"0000000000000000001", "3", false, 0},
      {"1", "00000000003", false, 0},
      {"+1", "3", false, 0},
      {"-1", "3", false, 0},
      {" 1", "3", false, 0},
      {"1 ", "3", false, 0},
      {"1", "+3", false, 0},
      {"1", "-3", false, 0},
      {"1", " 3", false, 0},
      {"1", "3 ", false, 0},
      {"0x1", "3", false, 0},
      {"1e3", "3", false, 0},
      {"1", "0x3", false, 0},
  };
  for (const Case& c : kCases) {
    const std::string line = std::string("C\t") + c.seconds + "\t" + c.node + "\tMara\t\thi";
    const std::optional<barlink::OutboxRecord> record = barlink::ParseOutboxRecord(line);
    ASSERT_EQ(record.has_value(), c.read) << c.seconds << " / " << c.node;
    if (!c.read) continue;
    EXPECT_EQ(record->seconds, c.value) << c.seconds;
    EXPECT_EQ(record->node, c.node);
  }
}

class OutboxFileTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    qb::chat = qb::ChatDirectory{};
  }
};

TEST_F(OutboxFileTest, ReadsUnderTheLockAndKeepsWhatCameMeanwhile) {
  std::vector<std::string> lines;
  // Starts at a wrong value on purpose: the 0 expected below then proves that a missing outbox
  // sets the total and does not just leave it alone.
  std::size_t total = 9;
  std::string error;
  ASSERT_TRUE(barlink::ReadOutbox(0, 10, lines, total, error)) << error;  // none yet
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(total, 0u);

  // Lines end in CR LF in the file, but come back without them.
  Put("BARLINK.DAT", "C\t1\t1\tA\t\tone\r\nC\t1\t1\tA\t\ttwo\r\nC\t1\t1\tA\t\tthree\r\n");
  ASSERT_TRUE(barlink::ReadOutbox(0, 10, lines, total, error)) << error;
  EXPECT_EQ(total, 3u);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "C\t1\t1\tA\t\ttwo");
  // Those after the first one, at most one of them: a backlog in steps.
  ASSERT_TRUE(barlink::ReadOutbox(1, 1, lines, total, error)) << error;
  EXPECT_EQ(total, 3u);
  // The vector held three lines before this call and holds one after it, so a read replaces the
  // contents instead of appending. The total still counts the whole file, not the part returned.
  EXPECT_EQ(lines, std::vector<std::string>{"C\t1\t1\tA\t\ttwo"});
  EXPECT_FALSE(std::filesystem::exists(Host("BARLINK.DAX")));  // the lock is released

  // A node appends while the first lines are out with the broker.
  Put("BARLINK.DAT", Get("BARLINK.DAT") + "C\t1\t2\tB\t\tfour\r\n");
  // Removal counts from the front of the file as it is now, not as it was read. Of one, two,
  // three, four the first two go, and the line appended after the read is kept.
  ASSERT_TRUE(barlink::RemoveFromOutbox(2, error)) << error;
  EXPECT_EQ(Get("BARLINK.DAT"), "C\t1\t1\tA\t\tthree\r\nC\t1\t2\tB\t\tfour\r\n");
  // Taking the last two lines deletes the file instead of leaving an empty one.
  ASSERT_TRUE(barlink::RemoveFromOutbox(2, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(Host("BARLINK.DAT")));
  ASSERT_TRUE(barlink::RemoveFromOutbox(1, error)) << error;  // nothing there: no fault
}

TEST_F(OutboxFileTest, LivesInTheDataDirectoryFromQuorbarDat) {
  std::string error;
  EXPECT_FALSE(barlink::ReadDataDirectory(error));
  EXPECT_EQ(error, "no QUORBAR.dat in this directory (run barlink in LORD's directory)");
  std::filesystem::create_directory(Host("chat"));
  // The directory is read from the second line; the first can hold anything. It already ends in a
  // backslash, and the file name expected below must not get a second one.
  Put("QUORBAR.dat", "whatever\r\n" + Dos("chat") + "\\\r\n");
  ASSERT_TRUE(barlink::ReadDataDirectory(error)) << error;
  EXPECT_EQ(barlink::OutboxFileName(), Dos("chat") + "\\BARLINK.DAT");
  ASSERT_TRUE(barlink::CreateMark(error)) << error;
  ASSERT_TRUE(barlink::CreateMark(error)) << error;  // again: there already
  EXPECT_TRUE(std::filesystem::exists(Host("chat/BARLINK.ON")));
  ASSERT_TRUE(barlink::WriteRosterFile({"Dragon's Lair\tMara"}, error)) << error;
  EXPECT_EQ(Get("chat/BARLINK.WHO"), "Dragon's Lair\tMara\r\n");
  Put("chat/BARLINK.DAT", "C\t1\t1\tA\t\tone\r\n");

  // Unlink takes away the mark, the outbox and the roster together, and succeeds again when none
  // of them is left.
  ASSERT_TRUE(barlink::Unlink(error)) << error;
  for (const char* name : {"chat/BARLINK.ON", "chat/BARLINK.DAT", "chat/BARLINK.WHO"}) {
    EXPECT_FALSE(std::filesystem::exists(Host(name))) << name;
  }
  ASSERT_TRUE(barlink::Unlink(error)) << error;  // nothing left: no fault
}

}  // namespace
