// Nodes on several machines sharing the LORD directory over a network file
// system, played by three sshfs mounts of one directory, one node on each:
// lines are neither lost nor doubled, a slow node's lock on another mount is
// never broken, a player who comes online on another mount can be whispered
// to, and a mailbox another mount deletes under a node does not end it.
#include <gtest/gtest.h>

#include "e2e/bar_chatter.h"
#include "e2e/bar_crowd.h"
#include "e2e/bar_lord_fixture.h"
#include "e2e/sshfs_mounts.h"
#include "e2e/syscall_tracer.h"

namespace e2e {
namespace {

// A crowd whose chat files lie in "chat" beside LORD's files, named
// relative to the LORD directory so that each node reaches them through its
// own mount.
class NetworkBar {
 public:
  NetworkBar(int nodes, int mounts, const std::string& options) : crowd_(nodes, "RIP") {
    if (!crowd_.ready()) {
      why_ = crowd_.failure();
      return;
    }
    const std::string config = ReadFile(crowd_.lord() + "/QUORBAR.dat");
    WriteFile(crowd_.lord() + "/QUORBAR.dat",
              config.substr(0, config.find("\r\n") + 2) + "chat\\\r\n");
    mounts_ = std::make_unique<SshfsMounts>(crowd_.lord(), mounts, options);
    if (!mounts_->ready()) why_ = mounts_->why();
  }
  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const Crowd& crowd() const { return crowd_; }
  const std::string& Mount(int node) const { return mounts_->Mount(node); }

  // Node n started from mount n, as LORD on that machine starts it.
  std::unique_ptr<Process> Start(int node) const {
    RunOptions options;
    options.argv = {LORDSIM_BINARY,       "run",       Mount(node),   "--node",
                    std::to_string(node), "--quorbar", QUORBAR_BINARY};
    options.com1_on_pty = true;
    return std::make_unique<Process>(options);
  }

  // Every node started and in the bar, each having seen the others arrive.
  // On mounts that keep their caches a line may come late or, when an
  // append met a name the cache no longer had, not at all: there only each
  // node's own arrival must show, and the others' are waited for a while.
  std::vector<std::unique_ptr<Process>> EnterAll(std::vector<Process*>& all,
                                                 bool caches_off = true) const {
    std::vector<std::unique_ptr<Process>> owned;
    for (int node = 1; node <= crowd_.nodes(); ++node) {
      owned.push_back(Start(node));
      all.push_back(owned.back().get());
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      Process* p = all[i];
      for (int other = 1; other <= crowd_.nodes(); ++other) {
        const bool must_show = caches_off || other == static_cast<int>(i) + 1;
        const bool shown = WaitForAll(
            all, [&] { return p->Caller().Contains(Crowd::Name(other) + " has entered the bar."); },
            must_show ? 30000ms : 5000ms);
        if (must_show) {
          EXPECT_TRUE(shown) << p->Caller().Text() << p->StderrBytes();
        }
      }
    }
    return owned;
  }

 private:
  Crowd crowd_;
  std::unique_ptr<SshfsMounts> mounts_;
  std::string why_;
};

// TypeLine of the bar fixture, whose own LORD directory these tests leave
// unused.
class BarNetworkFs : public BarLordTest {
 protected:
  BarNetworkFs() : BarLordTest(1) {}
};

std::string Living(const std::vector<Process*>& all) {
  std::string ended;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int code = all[i]->WaitForExit(0ms);
    if (code != -1) {
      ended += Crowd::Name(static_cast<int>(i) + 1) + " ended with " + std::to_string(code) + ": " +
               all[i]->Console().Text() + "\n";
    }
  }
  return ended;
}

TEST_F(BarNetworkFs, ThreeNodesPostingAtOnceLoseAndDoubleNothing) {
  constexpr int kLines = 8;
  NetworkBar bar(3, 3, kSshfsNoCache);
  if (!bar.ready()) GTEST_SKIP() << bar.why();
  std::vector<Process*> all;
  auto owned = bar.EnterAll(all);
  ASSERT_FALSE(HasFailure());
  Chatter chatter(all);
  EXPECT_TRUE(WaitForAll(
      all, [&] { return chatter.Step(kLines); }, 120000ms))
      << chatter.Faults(kLines);
  EXPECT_EQ(chatter.Faults(kLines), "");
  EXPECT_EQ(Living(all), "");
}

// A tracer on a node that changes what its openat calls of one file
// return (an inject= rule, e.g. "delay_exit=1000000"), logging them to a
// file in log_dir. The node opens a file by its name in its directory,
// which is what the tracer is given.
SyscallTracer OpenTamperer(const Process& node, const std::string& name, const std::string& rule,
                           const std::string& log_dir) {
  return SyscallTracer(node, {"-P", name, "-e", "trace=openat", "-e", "inject=openat:" + rule},
                       log_dir + "/strace-" + std::to_string(node.pid()) + ".log");
}

// Node 1 stalls for a second each time it has opened node 2's message file
// under its lock (a tracer delays the open). The other mounts cannot see its
// advisory lock; they still wait for it instead of counting it stale.
TEST_F(BarNetworkFs, SlowHolderOnAnotherMountKeepsItsLock) {
  constexpr int kLines = 4;
  if (!Exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  NetworkBar bar(3, 3, kSshfsNoCache);
  if (!bar.ready()) GTEST_SKIP() << bar.why();
  std::vector<Process*> all;
  auto owned = bar.EnterAll(all);
  ASSERT_FALSE(HasFailure());
  SyscallTracer slow =
      OpenTamperer(*all[0], "NACT2.DAT", "delay_exit=1000000", bar.crowd().lord() + "/..");
  if (const std::string why = slow.Attached(all); !why.empty()) GTEST_SKIP() << why;
  Chatter chatter(all);
  EXPECT_TRUE(WaitForAll(
      all, [&] { return chatter.Step(kLines); }, 120000ms))
      << chatter.Faults(kLines);
  EXPECT_EQ(chatter.Faults(kLines), "");
  const std::string delays = slow.Stop();
  EXPECT_NE(delays.find("(DELAYED)"), std::string::npos) << delays;
  EXPECT_EQ(Living(all), "");
}

// An sftp server answers a create-new on a name that exists with a plain
// failure, which sshfs reports as EPERM; between the kernel's lookup and the
// create another mount may have taken the lock and released it again, so
// the failure comes with nothing at the name. The poster waits and takes
// the lock anew (a tracer gives its first create of the lock that answer).
TEST_F(BarNetworkFs, LockRefusedAsItIsReleasedOnAnotherMountIsTakenAnew) {
  if (!Exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  NetworkBar bar(2, 2, kSshfsNoCache);
  if (!bar.ready()) GTEST_SKIP() << bar.why();
  std::vector<Process*> all;
  auto owned = bar.EnterAll(all);
  ASSERT_FALSE(HasFailure());
  SyscallTracer refusing =
      OpenTamperer(*all[0], "NACT2.DAX", "error=EPERM:when=1", bar.crowd().lord() + "/..");
  if (const std::string why = refusing.Attached(all); !why.empty()) GTEST_SKIP() << why;
  TypeLine(*all[0], "past the refusal");
  EXPECT_TRUE(all[1]->WaitForCaller("[Node01] past the refusal", 20000ms))
      << all[1]->Caller().Text();
  const std::string calls = refusing.Stop();
  EXPECT_NE(calls.find("EPERM (Operation not permitted) (INJECTED)"), std::string::npos) << calls;
  EXPECT_EQ(Living(all), "");
}

// A player who comes online on node 2 through mount 2 after node 1 started
// on mount 1 can be whispered to at once.
TEST_F(BarNetworkFs, WhisperFindsAPlayerWhoCameOnlineOnAnotherMount) {
  NetworkBar bar(1, 2, kSshfsNoCache);
  if (!bar.ready()) GTEST_SKIP() << bar.why();
  auto one = bar.Start(1);
  ASSERT_TRUE(one->WaitForCaller("Node01 has entered the bar.", 30000ms)) << one->Caller().Text();
  ASSERT_EQ(RunLordsim({"visit", bar.Mount(2), "--node", "2", "--record", "1", "--name", "Late"}),
            "");
  TypeLine(*one, "%WHIS Late psst");
  EXPECT_TRUE(one->WaitForCaller("[Node01 Whispering]:  psst")) << one->Caller().Text();
  EXPECT_FALSE(one->Caller().Contains("That user is not in the bar."));
  EXPECT_EQ(ReadFile(bar.crowd().data() + "/NACT2.DAT"),
            CrLf({"`0[`2Node01 `2Whispering`0]`2: `% psst"}));
  EXPECT_EQ(one->WaitForExit(0ms), -1);
}

// With the mounts' usual caching a node's view of a name lags behind what
// another mount did: the recipients delete their mailboxes while the others
// append to them. No node ends for it.
TEST_F(BarNetworkFs, MailboxRemovedByAnotherMountDoesNotEndTheNode) {
  constexpr int kLines = 8;
  NetworkBar bar(3, 3, "");
  if (!bar.ready()) GTEST_SKIP() << bar.why();
  std::vector<Process*> all;
  auto owned = bar.EnterAll(all, false);
  ASSERT_FALSE(HasFailure());
  Chatter chatter(all);
  // Stale views may hold a line back, or lose it; the nodes must stay while
  // they post into mailboxes the other mounts keep deleting.
  WaitForAll(
      all, [&] { return chatter.Step(kLines) || !Living(all).empty(); }, 20000ms);
  EXPECT_EQ(Living(all), "");
}

}  // namespace
}  // namespace e2e
