// Callers are not cut short: a drop file's "unlimited" minutes give the
// sysop's MAXTIME, and a line typed to the editor's limit reaches the other
// nodes whole.
#include <gtest/gtest.h>

#include <string>

#include "e2e/bar_lord_fixture.h"
#include "e2e/harness/harness.h"

namespace e2e {
namespace {

class BarCallerLimitsTest : public BarLordTest {
 protected:
  BarCallerLimitsTest() : BarLordTest(2) {}
};

// MAXTIME is 999 unless the node control file says otherwise: the status
// row's clock shows 998 minutes and runs on, the caller stays.
TEST_F(BarCallerLimitsTest, LargeMinutesGiveTheFullMaxTime) {
  for (const char* minutes : {"32767", "32768", "65535", "99999"}) {
    SCOPED_TRACE(minutes);
    Visit("1", 0, "Mara");
    Lordsim({"dropfile", lord_ / "drop1", "--name", "Caller 1", "--minutes", minutes});
    auto one = Enter("1", "Mara");
    ASSERT_TRUE(one->WaitForConsole(" 998:", 5000ms)) << one->Console().Row(25);
    const std::string clock = one->Console().Row(25);
    // The clock goes on: the session outlived the refreshes that check it.
    ASSERT_TRUE(one->WaitUntil([&] {
      const std::string now = one->Console().Row(25);
      return now != clock && now.find(" 998:") != std::string::npos;
    })) << one->Console().Row(25);
    one->HangUpCaller();
    EXPECT_EQ(one->WaitForExit(), 0);
  }
}

// The line stops growing where the chat line written for the others would
// pass the 255 characters a node reads of it: what the caller sees echoed
// is what the others get, to the last character.
TEST_F(BarCallerLimitsTest, ALineTypedToTheLimitReachesTheOthersWhole) {
  const std::string name(30, 'M');  // a bar name of the longest kind
  Visit("1", 0, name);
  Visit("2", 1, "Tobin");
  auto one = Enter("1", name);
  auto two = Enter("2", "Tobin");
  ASSERT_TRUE(one->WaitForCaller("Tobin has entered the bar."));
  std::string typed;
  for (int i = 0; i < 240; ++i) typed += static_cast<char>('a' + i % 26);
  const std::string kept = typed.substr(0, 255 - 11 - name.size());
  const std::size_t from = one->CallerBytes().size();
  TypeLine(*one, typed);
  ASSERT_TRUE(two->WaitForCallerBytes("m" + kept + "\r\n")) << two->Caller().Text();
  // The caller's echo stopped at the same place.
  ASSERT_TRUE(one->WaitForCallerBytes("m" + kept + "\r\n"));
  EXPECT_NE(one->CallerBytes().find(kept + "\r\n", from), std::string::npos);
  EXPECT_EQ(one->CallerBytes().find(typed.substr(0, kept.size() + 1), from), std::string::npos);
}

}  // namespace
}  // namespace e2e
