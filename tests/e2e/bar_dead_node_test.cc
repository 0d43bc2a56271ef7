// A node whose session dies without ending (killed outright, as an
// out-of-memory killer or a crashed machine ends it) is gone from the bar at
// once for everyone else: the list, QUORBAR WHO and the whisper no longer
// find its player, no post goes to its message file, and what the others
// held for it is dropped. The next session on that node starts with the dead
// one's message file removed, so its caller sees nothing meant for the dead
// session. A player who is only outside the bar still gets what is posted
// meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e/bar_lord_fixture.h"
#include "e2e/held_lock.h"
#include "e2e/shell_answers.h"

namespace e2e {
namespace {

// The chat files in a data directory of their own, where the nodes' guards
// lie too.
class BarDeadNodeTest : public BarLordTest {
 protected:
  BarDeadNodeTest() : BarLordTest(3) {}
  void SetUp() override {
    ASSERT_EQ(::mkdir(data().c_str(), 0755), 0);
    Lordsim({"init", lord_.path(), "--nodes", "3", "--data", data()});
  }
  std::string data() const { return lord_ / "chat"; }
  std::string Mailbox(int node) const { return data() + "/NACT" + std::to_string(node) + ".DAT"; }
  std::string MailboxText(int node) const {
    return Exists(Mailbox(node)) ? ReadFile(Mailbox(node)) : "";
  }
  std::string Who() {
    const Answer who = RunForShell({QUORBAR_BINARY, "WHO", lord_.path()});
    EXPECT_EQ(who.exit_code, 0) << who.err;
    return who.out;
  }
  // Types %LIST and returns what it shows, once its closing rule is there.
  static std::string Listed(Process& node) {
    const std::size_t from = node.CallerBytes().size();
    TypeLine(node, "%LIST");
    const std::string rule = "-=-=-=-=-=-=-=-=-=-";
    auto shown = [&] { return node.CallerBytes().substr(from); };
    EXPECT_TRUE(node.WaitUntil([&] {
      const std::string text = shown();
      const std::size_t heading = text.find("People in the Bar");
      if (heading == std::string::npos) return false;
      const std::size_t first = text.find(rule, heading);
      return first != std::string::npos &&
             text.find(rule, first + rule.size()) != std::string::npos;
    })) << shown();
    return shown();
  }
};

TEST_F(BarDeadNodeTest, AKilledNodeIsGoneAtOnceAndItsNextCallerSeesNothingMeantForIt) {
  Visit("1", 0, "Mara");
  Visit("2", 1, "Tobin");
  Visit("3", 2, "Cid");
  auto mara = Enter("1", "Mara");
  auto tobin = Enter("2", "Tobin");
  auto cid = Enter("3", "Cid");
  ASSERT_TRUE(mara->WaitForCaller("Cid has entered the bar."));
  ASSERT_TRUE(tobin->WaitForCaller("Cid has entered the bar."));
  EXPECT_EQ(Who(), "Mara (node 1)\nTobin (node 2)\nCid (node 3)\n");

  // Tobin's node stops: a line for him waits unread in his message file.
  tobin->Signal(SIGSTOP);
  TypeLine(*mara, "unread by Tobin");
  ASSERT_TRUE(cid->WaitForCaller("[Mara] unread by Tobin"));
  ASSERT_NE(MailboxText(2).find("unread by Tobin"), std::string::npos);
  // It stopped while it held its own lock: what follows is held back in the
  // posters' memory, a whisper among it.
  HeldLock kept(data() + "/NACT2.DAX");
  TypeLine(*mara, "held for Tobin");
  ASSERT_TRUE(cid->WaitForCaller("[Mara] held for Tobin"));
  TypeLine(*cid, "%WHIS Tobin psst");
  ASSERT_TRUE(cid->WaitForCaller("[Cid Whispering]:  psst")) << cid->Caller().Text();
  // Then it is killed; its lock file stays as a killed node leaves it, and
  // LORD still has Tobin online on node 2 and in the bar.
  tobin->Signal(SIGKILL);
  ASSERT_EQ(tobin->WaitForExit(), 128 + SIGKILL);
  kept.Release();
  WriteFile(data() + "/NACT2.DAX", "");

  // At once he is nowhere in the bar.
  EXPECT_EQ(Who(), "Mara (node 1)\nCid (node 3)\n");
  const std::string listed = Listed(*mara);
  EXPECT_EQ(listed.find("Tobin"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Cid"), std::string::npos) << listed;
  TypeLine(*mara, "%WHIS Tobin are you there");
  EXPECT_TRUE(mara->WaitForCaller("That user is not in the bar.")) << mara->Caller().Text();
  // Nothing more goes to his message file: neither new lines nor those held
  // for him (each post ends with a look at what is held).
  TypeLine(*mara, "while Tobin is dead");
  ASSERT_TRUE(cid->WaitForCaller("[Mara] while Tobin is dead"));
  TypeLine(*cid, "after him");
  ASSERT_TRUE(mara->WaitForCaller("[Cid] after him"));
  EXPECT_EQ(MailboxText(2), CrLf({"`0[`2Mara`0] `%unread by Tobin"}));

  // The host gives node 2 to a new caller: her session takes the dead one's
  // guard and its message file goes unseen.
  Visit("2", 3, "Dana");
  auto dana = Enter("2", "Dana");
  ASSERT_TRUE(mara->WaitForCaller("Dana has entered the bar."));
  for (const char* meant_for_tobin : {"unread by Tobin", "held for Tobin", "psst", "Whispering",
                                      "while Tobin is dead", "after him"}) {
    EXPECT_FALSE(dana->Caller().Contains(meant_for_tobin)) << dana->Caller().Text();
  }
  EXPECT_EQ(Who(), "Mara (node 1)\nCid (node 3)\nDana (node 2)\n");
  TypeLine(*mara, "welcome Dana");
  EXPECT_TRUE(dana->WaitForCaller("[Mara] welcome Dana")) << dana->Caller().Text();
  TypeLine(*cid, "%WHIS Dana hi");
  EXPECT_TRUE(dana->WaitForCaller("[Cid Whispering]:  hi")) << dana->Caller().Text();

  for (Process* p : {mara.get(), cid.get(), dana.get()}) {
    TypeLine(*p, "%QUIT");
    ASSERT_TRUE(p->WaitForCaller("<MORE>"));
    p->TypeRemote(" ");
    EXPECT_EQ(p->WaitForExit(), 0);
  }
  // Nobody held anything for the dead node that it then had to report.
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR")) << ReadFile(lord_ / "QUORBAR.ERR");
}

// A player who leaves the bar with %QUIT is still online in LORD: lines
// posted while he is outside wait for him and are shown when he comes back.
TEST_F(BarDeadNodeTest, APlayerOutsideTheBarGetsWhatWasPostedMeanwhile) {
  Visit("1", 0, "Mara");
  Visit("2", 1, "Tobin");
  auto mara = Enter("1", "Mara");
  {
    auto tobin = Enter("2", "Tobin");
    TypeLine(*tobin, "%QUIT");
    ASSERT_TRUE(tobin->WaitForCaller("<MORE>"));
    tobin->TypeRemote(" ");
    ASSERT_EQ(tobin->WaitForExit(), 0);
  }
  ASSERT_TRUE(mara->WaitForCaller("Tobin has left the bar."));
  TypeLine(*mara, "while you were out");
  ASSERT_TRUE(mara->WaitForCaller("[Mara] while you were out"));
  ASSERT_NE(MailboxText(2).find("while you were out"), std::string::npos);
  Lordsim({"visit", lord_.path(), "--node", "2", "--record", "1", "--name", "Tobin"});
  auto back = Enter("2", "Tobin");
  EXPECT_TRUE(back->Caller().Contains("[Mara] while you were out")) << back->Caller().Text();
}

}  // namespace
}  // namespace e2e
