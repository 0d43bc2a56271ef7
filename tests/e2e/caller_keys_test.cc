// What a remote terminal sends, through a bar node whose caller is on COM1:
// DEL and the cursor keys' escape sequences of a Linux terminal, and the
// CR NUL of a telnet client in character mode bridged raw onto the line.
// The posts land in the message file of a second player online on node 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/bar_lord_fixture.h"
#include "e2e/harness/harness.h"

namespace e2e {
namespace {

class CallerKeysTest : public BarLordTest {
 protected:
  CallerKeysTest() : BarLordTest(2) {}

  void SetUp() override {
    BarLordTest::SetUp();
    Visit("1", 0, "Mara");
    Lordsim({"online", lord_.path(), "--node", "2", "--record", "1", "--name", "Tobin"});
  }

  std::string Posted() { return ReadFile(lord_ / "NACT2.DAT"); }
  bool WaitForPosts(Process& node, std::size_t lines) {
    return node.WaitUntil([&] {
      const std::string posted = Posted();
      std::size_t count = 0;
      for (std::size_t at = posted.find("\r\n"); at != std::string::npos;
           at = posted.find("\r\n", at + 2)) {
        ++count;
      }
      return count >= lines;
    });
  }
  static std::string Post(const std::string& text) { return "`0[`2Mara`0] `%" + text; }
};

TEST_F(CallerKeysTest, DeleteEditsAndCursorKeysLeaveNoTrace) {
  std::unique_ptr<Process> one = Start("1");
  // A terminal that leaves the cursor where it was on a clear: the door
  // homes it, so the entry screen starts on the first row.
  one->Caller().SetClearHomesCursor(false);
  ASSERT_TRUE(one->WaitForCaller("Mara has entered the bar.", 20000ms)) << one->Caller().Text();
  EXPECT_EQ(one->Caller().Row(1), "       Quorvan's Bar - Halverine") << one->Caller().Text();
  std::remove((lord_ / "NACT2.DAT").c_str());  // the arrival

  TypeLine(*one, "helpo\x7f\x7flo\x1b[D\x1b[A wor\x1bOC\x1b[1;5Cld\x1b[3~\x1b[15~");
  ASSERT_TRUE(WaitForPosts(*one, 1));
  EXPECT_EQ(Posted(), CrLf({Post("hello world")}));
  ASSERT_TRUE(one->WaitForCaller("[Mara] hello world"));
  EXPECT_FALSE(one->Caller().Contains("[A")) << one->Caller().Text();
}

TEST_F(CallerKeysTest, CrNulPostsOnceAndTheNextKeyCounts) {
  std::unique_ptr<Process> one = Enter("1", "Mara");
  std::remove((lord_ / "NACT2.DAT").c_str());

  // Enter as CR NUL: the line is posted once and the node goes on showing
  // lines (its own among them) instead of waiting on the NUL.
  TypeLine(*one, "first");
  one->TypeRemote(std::string(1, '\0'));
  ASSERT_TRUE(one->WaitForCaller("[Mara] first", 5000ms)) << one->Caller().Text();
  // The next line's first key, typed once, is not swallowed.
  one->TypeRemote(std::string("second\r\0", 8));
  ASSERT_TRUE(one->WaitForCaller("[Mara] second", 5000ms)) << one->Caller().Text();
  EXPECT_EQ(Posted(), CrLf({Post("first"), Post("second")}));
}

}  // namespace
}  // namespace e2e
