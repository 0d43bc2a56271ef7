// A player who leaves without %QUIT, by hanging up, by the clock or by the
// sysop's eject, leaves the bar as the others see it: they are told once,
// and neither the list nor a whisper finds him afterwards. What waited for
// him in his message file goes with him.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "e2e/bar_lord_fixture.h"
#include "e2e/harness/harness.h"
#include "e2e/socket_caller.h"

namespace e2e {
namespace {

const std::string kF8 = "\x1b[19~", kF10 = "\x1b[21~";

class BarDepartureTest : public BarLordTest {
 protected:
  BarDepartureTest() : BarLordTest(3) {}
};

TEST_F(BarDepartureTest, HangUpTimeAndEjectPostTheDepartureOnce) {
  struct End {
    const char* how;
    std::function<void(Process&)> act;
  };
  const End ends[] = {
      {"the caller hangs up", [](Process& p) { p.HangUpCaller(); }},
      // Five minutes allowed; the sysop takes five: the next refresh of the
      // status row finds the time used up.
      {"the time runs out", [](Process& p) { p.TypeLocal(kF8); }},
      {"the sysop ejects the caller", [](Process& p) { p.TypeLocal(kF10); }},
  };
  Visit("2", 1, "Tobin");
  auto two = Enter("2", "Tobin");
  int left = 0;
  for (const End& end : ends) {
    SCOPED_TRACE(end.how);
    Visit("1", 0, "Mara");
    Lordsim({"dropfile", lord_ / "drop1", "--name", "Caller 1", "--minutes", "5"});
    auto one = Enter("1", "Mara");
    ASSERT_TRUE(two->WaitForCaller("Mara has entered the bar.")) << two->Caller().Text();
    // While Mara types, a line for her waits in her message file; her end
    // takes it with her, as %QUIT does, so the node's next caller never
    // sees it.
    const std::size_t from = one->CallerBytes().size();
    one->TypeRemote("b");
    ASSERT_TRUE(
        one->WaitUntil([&] { return one->CallerBytes().find('b', from) != std::string::npos; }));
    const std::string unread = "unread by Mara " + std::to_string(left);
    TypeLine(*two, unread);
    ASSERT_TRUE(two->WaitForCaller("[Tobin] " + unread));
    ASSERT_TRUE(Exists(lord_ / "NACT1.DAT"));
    end.act(*one);
    EXPECT_EQ(one->WaitForExit(), 0);
    ASSERT_TRUE(two->WaitUntil([&] {
      return Count(two->CallerBytes(), "Mara has left the bar.") == left + 1;
    })) << two->Caller().Text();
    ++left;
    EXPECT_FALSE(one->Caller().Contains("has left the bar."));
    // The node's own file is gone and gets no copy; nothing is an error.
    EXPECT_FALSE(Exists(lord_ / "NACT1.DAT"));
    EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
    // LORD takes the player off the node and out of the module.
    Lordsim({"offline", lord_.path(), "--node", "1"});
    Lordsim({"leave", lord_.path(), "--record", "0"});
  }
  // A line of Tobin's comes back after every departure: none came twice.
  TypeLine(*two, "anyone?");
  ASSERT_TRUE(two->WaitForCaller("[Tobin] anyone?"));
  EXPECT_EQ(Count(two->CallerBytes(), "Mara has left the bar."), 3);
}

// A host that crashed leaves the location file behind, but the player is
// online nowhere: the list and the entry display show no ghost, and a
// whisper agrees that he is not in the bar.
TEST_F(BarDepartureTest, ALocationFileOfAPlayerOnlineNowhereListsNobody) {
  Visit("1", 0, "Mara");
  Lordsim({"offline", lord_.path(), "--node", "1"});  // OUT.0 stays
  Visit("2", 1, "Tobin");
  auto two = Enter("2", "Tobin");
  Screen& c2 = two->Caller();
  EXPECT_TRUE(c2.Contains("people:"));
  EXPECT_FALSE(c2.Contains("           Mara")) << c2.Text();
  TypeLine(*two, "%LIST");
  ASSERT_TRUE(two->WaitForCaller("People in the Bar"));
  TypeLine(*two, "%WHIS mara psst");
  ASSERT_TRUE(two->WaitForCaller("That user is not in the bar.")) << c2.Text();
  EXPECT_FALSE(c2.Contains("           Mara")) << c2.Text();
  EXPECT_FALSE(Exists(lord_ / "NACT1.DAT"));
}

// Through the BBS front: callers who close their connection or reset it
// leave as the others see it, the next caller's entry display lists only
// who is there and shows nothing posted to those before her, and the front
// leaves no location file behind.
TEST_F(BarDepartureTest, SocketCallersWhoCloseOrResetLeaveNoGhosts) {
  Front front(lord_.path(), QUORBAR_BINARY);
  ASSERT_NE(front.port(), 0) << front.process().StderrBytes();
  RawCaller ann(front.port());
  ASSERT_TRUE(ann.Enter("Ann")) << ann.got();
  for (const char* name : {"Bob", "Cy"}) {
    SCOPED_TRACE(name);
    RawCaller other(front.port());
    ASSERT_TRUE(other.Enter(name)) << other.got();
    // A line of Ann's waits in his message file while he types.
    other.TypeLine({"x"});
    const std::string meant = std::string("for ") + name + " only";
    ann.TypeLine({meant + "\r"});
    ASSERT_TRUE(ann.WaitFor("] \x1b[37m" + meant)) << ann.got();
    const std::size_t from = ann.got().size();
    if (std::string(name) == "Bob") {
      other.Close();
    } else {
      other.Reset();
    }
    ASSERT_TRUE(ann.WaitFor(std::string(name) + " has left the bar.", from))
        << ann.got().substr(from);
    EXPECT_EQ(Count(ann.got(), std::string(name) + " has left the bar."), 1);
    EXPECT_TRUE(
        front.WaitForLog("free again (QUORBAR ended with exit code 0)", name[0] == 'B' ? 1 : 2));
  }
  for (const std::string& file : ListDirectory(lord_.path())) {
    EXPECT_TRUE(file == "OUT.0" || file.rfind("OUT.", 0) != 0) << file;  // Ann's own only
  }
  RawCaller di(front.port());
  ASSERT_TRUE(di.WaitFor("What is your name? "));
  di.Type(B({kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kWont, kNaws}) + "Di\r\n");
  ASSERT_TRUE(di.WaitFor("Di has entered the bar.", 0, 30000)) << di.got();
  const std::string entry = di.got().substr(0, di.got().find("Di has entered the bar."));
  EXPECT_NE(entry.find("           Ann"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Bob"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Cy"), std::string::npos) << entry;
  // Nothing meant for those before her on the node.
  EXPECT_EQ(di.got().find(" only"), std::string::npos) << di.got();

  front.process().Signal(SIGTERM);
  EXPECT_EQ(front.process().WaitForExit(), 0);
  for (const std::string& file : ListDirectory(lord_.path())) {
    EXPECT_NE(file.rfind("OUT.", 0), 0u) << file;
    EXPECT_NE(file.rfind("INFO.", 0), 0u) << file;
  }
}

}  // namespace
}  // namespace e2e
