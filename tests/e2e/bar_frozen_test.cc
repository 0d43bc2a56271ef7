// One recipient's lock kept by a live holder, as a node stopped while it
// appends to that recipient's file keeps it: the other nodes chat on as
// usual, the recipient gets every line in order once the lock is free, and
// a poster that leaves meanwhile waits a bounded time for it and then tells
// the sysop what it could not deliver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/bar_lord_fixture.h"
#include "e2e/held_lock.h"

namespace e2e {
namespace {

class BarFrozenTest : public BarLordTest {
 protected:
  BarFrozenTest() : BarLordTest(4) {}
  void SetUp() override {
    BarLordTest::SetUp();
    for (int n = 1; n <= 4; ++n) Visit(std::to_string(n), n - 1, kNames[n]);
  }
  static constexpr const char* kNames[] = {"", "Ann", "Bob", "Cid", "Dee"};

  // Types the line on the node and waits until each of the listening
  // nodes shows it; false when one does not within the bound.
  static bool SaidAndHeard(Process& speaker, const std::string& line,
                           std::vector<Process*> listeners) {
    TypeLine(speaker, line);
    for (Process* p : listeners) {
      if (!p->WaitForCaller("] " + line, 3000ms)) return false;
    }
    return true;
  }
};

TEST_F(BarFrozenTest, OneKeptLockHoldsUpNobodyAndItsNodeGetsEveryLineInOrder) {
  auto ann = Enter("1", "Ann");
  auto bob = Enter("2", "Bob");
  auto cid = Enter("3", "Cid");
  auto dee = Enter("4", "Dee");
  ASSERT_TRUE(ann->WaitForCaller("Dee has entered the bar.", 5000ms));
  const auto held_at = std::chrono::steady_clock::now();
  HeldLock kept(lord_ / "NACT4.DAX");
  // Each line reaches the two other chatting nodes at once, though every
  // post meets Dee's kept lock.
  EXPECT_TRUE(SaidAndHeard(*ann, "one from Ann", {bob.get(), cid.get()}));
  EXPECT_TRUE(SaidAndHeard(*bob, "two from Bob", {ann.get(), cid.get()}));
  // A whisper to Dee is held the same way; Bob sees his own at once.
  TypeLine(*bob, "%WHIS Dee psst");
  EXPECT_TRUE(bob->WaitForCaller("Whispering", 3000ms)) << bob->Caller().Text();
  EXPECT_TRUE(SaidAndHeard(*cid, "three from Cid", {ann.get(), bob.get()}));
  EXPECT_TRUE(SaidAndHeard(*ann, "four from Ann", {bob.get(), cid.get()}));
  // Cid leaves while his lines for Dee are still held: he waits for her.
  TypeLine(*cid, "%QUIT");
  ASSERT_TRUE(cid->WaitForCaller("<MORE>", 5000ms));
  cid->TypeRemote(" ");
  EXPECT_TRUE(ann->WaitForCaller("Cid has left the bar.", 5000ms));
  EXPECT_EQ(cid->WaitForExit(500ms), -1) << "Cid gave up on Dee at once";
  EXPECT_FALSE(dee->Caller().Contains("one from Ann")) << dee->Caller().Text();

  std::this_thread::sleep_until(held_at + 5000ms);  // the lock is kept for 5 s
  kept.Release();
  for (const char* line : {"four from Ann", "psst", "Cid has left the bar."}) {
    ASSERT_TRUE(dee->WaitForCaller(line, 5000ms)) << line << "\n" << dee->Caller().Text();
  }
  const std::string seen = dee->CallerBytes();
  auto at = [&](const std::string& text) { return seen.find(text); };
  EXPECT_LT(at("one from Ann"), at("four from Ann"));
  EXPECT_LT(at("three from Cid"), at("Cid has left the bar."));
  EXPECT_LT(at("two from Bob"), at("psst"));
  for (const char* line : {"one from Ann", "two from Bob", "three from Cid", "four from Ann"}) {
    EXPECT_EQ(seen.find(line, at(line) + 1), std::string::npos) << line << " shown twice";
  }
  EXPECT_EQ(cid->WaitForExit(5000ms), 0);
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR")) << ReadFile(lord_ / "QUORBAR.ERR");
}

// A poster that leaves while the lock stays kept gives up after its bound
// and tells how many lines it could not deliver and to which node.
TEST_F(BarFrozenTest, APosterThatLeavesGivesUpAfterItsBoundAndSaysWhatWasLost) {
  auto ann = Enter("1", "Ann");
  auto dee = Enter("4", "Dee");
  ASSERT_TRUE(ann->WaitForCaller("Dee has entered the bar.", 5000ms));
  HeldLock kept(lord_ / "NACT4.DAX");
  TypeLine(*ann, "lost one");
  ASSERT_TRUE(ann->WaitForCaller("] lost one", 3000ms));
  TypeLine(*ann, "lost two");
  ASSERT_TRUE(ann->WaitForCaller("] lost two", 3000ms));
  const auto hung_up = std::chrono::steady_clock::now();
  ann->HangUpCaller();
  EXPECT_EQ(ann->WaitForExit(15000ms), 0);
  const auto waited = std::chrono::steady_clock::now() - hung_up;
  EXPECT_GE(waited, 9000ms);
  EXPECT_LT(waited, 14000ms);
  // The two lines and the departure.
  EXPECT_TRUE(ann->Console().Contains("3 line(s) for node 4 could not be delivered."))
      << ann->Console().Text();
  const std::string log = ReadFile(lord_ / "QUORBAR.ERR");
  EXPECT_NE(log.find("Lines not delivered\r\nNode 4: 3\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
