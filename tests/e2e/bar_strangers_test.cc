// A local user outside the board against the nodes' doorbells: he finds
// their sockets as any user can, floods them and tries to take their names
// before the nodes start. The data directory is the group's alone (2770),
// so he can do neither, and the nodes neither spend their time on him nor
// lose a ring to him.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/bar_lord_fixture.h"
#include "e2e/harness/stranger.h"

namespace e2e {
namespace {

class BarStrangersTest : public BarLordTest {
 protected:
  BarStrangersTest() : BarLordTest(2) {}
};

TEST_F(BarStrangersTest, CanNeitherRingNorTakeTheBells) {
  if (const std::string why = Stranger::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(::chmod(lord_.path().c_str(), 02770), 0);
  Visit("1", 0, "Mara");
  Visit("2", 1, "Tobin");
  {
    Stranger squatter(lord_.path(), {lord_ / ".NACT1.DAT.bell", lord_ / ".NACT2.DAT.bell"}, 0);
    EXPECT_EQ(squatter.Wait().taken, 0);
  }
  auto mara = Enter("1", "Mara");
  auto tobin = Enter("2", "Tobin");
  const double before[] = {CpuSeconds(mara->pid()), CpuSeconds(tobin->pid())};
  Stranger flood(lord_.path(), {}, 4.0);
  // The bar goes on as usual meanwhile: each hears the other.
  TypeLine(*tobin, "evening");
  EXPECT_TRUE(mara->WaitForCaller("evening", 5000ms)) << mara->Caller().Text();
  TypeLine(*mara, "hello there");
  EXPECT_TRUE(tobin->WaitForCaller("hello there", 5000ms)) << tobin->Caller().Text();
  const Stranger::Report report = flood.Wait();
  EXPECT_GE(report.targets, 2) << "the bells are listed for every user to see";
  EXPECT_EQ(report.sent, 0);
  EXPECT_GT(report.refused, 100000);
  // A node that woke for every datagram used all of the 4 s; these used
  // what two lines and an idle second cost (a few ms), with room for a
  // loaded machine.
  EXPECT_LT(CpuSeconds(mara->pid()) - before[0], 0.4);
  EXPECT_LT(CpuSeconds(tobin->pid()) - before[1], 0.4);
}

}  // namespace
}  // namespace e2e
