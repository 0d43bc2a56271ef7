// Lock files under faults, end to end: a poster stalled while it holds a
// lock keeps it, one stalled before it marks its lock finds it broken and
// takes it anew, a lock that cannot be created fails the post without
// touching anyone's lines, names planted at a lock's name are never
// followed and never keep a node from answering a hang-up, a termination
// ends a local node waiting for a lock, and a second copy of a node ends at
// start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "e2e/bar_chatter.h"
#include "e2e/bar_crowd.h"
#include "e2e/bar_lord_fixture.h"
#include "e2e/syscall_tracer.h"

namespace e2e {
namespace {

// Every node through its entry display, each having seen the others arrive.
std::vector<std::unique_ptr<Process>> EnterAll(const Crowd& crowd, std::vector<Process*>& all) {
  std::vector<std::unique_ptr<Process>> owned;
  for (int node = 1; node <= crowd.nodes(); ++node) {
    owned.push_back(crowd.Start(node));
    all.push_back(owned.back().get());
  }
  for (int node = 1; node <= crowd.nodes(); ++node) {
    for (int other = 1; other <= crowd.nodes(); ++other) {
      Process& p = *all[static_cast<std::size_t>(node - 1)];
      EXPECT_TRUE(WaitForAll(
          all, [&] { return p.Caller().Contains(Crowd::Name(other) + " has entered the bar."); },
          30000ms))
          << Crowd::Name(node) << "\n"
          << p.Caller().Text();
    }
  }
  return owned;
}

// The tests that need a LORD directory of their own lay it out with a crowd;
// the fixture's own directory serves the local node.
class BarLocks : public BarLordTest {
 protected:
  BarLocks() : BarLordTest(1) {}
};

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(needle, at)) != std::string::npos; at += needle.size())
    ++n;
  return n;
}

// Node 1 stalls for 300 ms each time it has opened node 2's message file to
// append to it, holding that file's lock (a delay injected after the open by
// a tracer), while all three nodes post as fast as their lines come back and
// node 2 reads its mail. The others wait for the slow holder: nobody loses
// or gets twice a single line.
TEST_F(BarLocks, PosterStalledWhileHoldingALockLosesNothing) {
  constexpr int kLines = 12;
  if (!Exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  Crowd crowd(3, "RIP");
  ASSERT_TRUE(crowd.ready()) << crowd.failure();
  std::vector<Process*> all;
  auto owned = EnterAll(crowd, all);
  ASSERT_FALSE(HasFailure());
  const std::string log = crowd.lord() + "/strace.log";
  // The node opens a file by its name in the data directory.
  SyscallTracer tracer(
      *all[0], {"-P", "NACT2.DAT", "-e", "trace=openat", "-e", "inject=openat:delay_exit=300000"},
      log);
  if (const std::string why = tracer.Attached(all); !why.empty()) GTEST_SKIP() << why;
  Chatter chatter(all);
  const bool done = WaitForAll(
      all, [&] { return chatter.Step(kLines); }, 120000ms);
  EXPECT_TRUE(done) << chatter.Faults(kLines);
  EXPECT_EQ(chatter.Faults(kLines), "");
  const std::string calls = tracer.Stop();
  EXPECT_GE(Count(calls, "(DELAYED)"), static_cast<std::size_t>(kLines)) << calls;
  for (Process* p : all) EXPECT_EQ(p->WaitForExit(0ms), -1) << p->StderrBytes();
}

// Node 1 stalls for a second after it has created the lock of node 2's
// message file, before it marks the lock as held (a delay injected before
// the mark). Node 3 posts meanwhile, counts the unmarked lock stale and
// breaks it. Node 1 must find that its lock is gone and take the name anew
// before it opens the message file; both lines reach every node once.
TEST_F(BarLocks, LockBrokenBeforeItsMarkIsTakenAnew) {
  if (!Exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  Crowd crowd(3, "RIP");
  ASSERT_TRUE(crowd.ready()) << crowd.failure();
  std::vector<Process*> all;
  auto owned = EnterAll(crowd, all);
  ASSERT_FALSE(HasFailure());
  const std::string lock = crowd.data() + "/NACT2.DAX";
  const std::string log = crowd.lord() + "/strace.log";
  // The node opens a file by its name in the data directory; a mark is
  // made on the lock's descriptor, which strace knows by its full path.
  SyscallTracer tracer(*all[0],
                       {"-P", "NACT2.DAX", "-P", lock, "-P", "NACT2.DAT", "-e",
                        "trace=openat,flock", "-e", "inject=flock:delay_enter=1000000:when=1"},
                       log);
  if (const std::string why = tracer.Attached(all); !why.empty()) GTEST_SKIP() << why;
  // Node 3's line waits for its Enter until node 1 stands in its mark.
  const std::size_t echo_from = all[2]->CallerBytes().size();
  all[2]->TypeRemote("from three");
  ASSERT_TRUE(all[2]->WaitUntil(
      [&] { return all[2]->CallerBytes().find("from three", echo_from) != std::string::npos; },
      10000ms));
  TypeLine(*all[0], "from one");
  ASSERT_TRUE(WaitForAll(
      all, [&] { return Exists(lock); }, 10000ms));
  all[2]->TypeRemote("\r");
  for (const char* line : {"[Node01] from one", "[Node03] from three"}) {
    for (Process* p : all) {
      EXPECT_TRUE(p->WaitForCaller(line, 20000ms)) << p->Caller().Text();
    }
  }
  const std::string calls = tracer.Stop();
  // The delayed mark is followed by a new create of the lock, not by the
  // open of the message file.
  const std::size_t delayed = calls.find("(DELAYED)");
  ASSERT_NE(delayed, std::string::npos) << calls;
  const std::size_t next = calls.find("openat(", delayed);
  ASSERT_NE(next, std::string::npos) << calls;
  EXPECT_EQ(calls.compare(calls.find('"', next) + 1, 10, "NACT2.DAX\""), 0) << calls;
  for (Process* p : all) {
    EXPECT_EQ(Count(p->Caller().Text(), "[Node01] from one"), 1u) << p->Caller().Text();
    EXPECT_EQ(Count(p->Caller().Text(), "[Node03] from three"), 1u) << p->Caller().Text();
    EXPECT_EQ(p->WaitForExit(0ms), -1) << p->StderrBytes();
  }
}

// A tmpfs mounted for one test and unmounted after it.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& dir, const std::string& options) : dir_(dir) {
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

// No inode left for a lock: the post ends with the run-time error of the
// failed creation, recorded in the log, and the unread lines of the other
// node's message file stay as they were.
TEST_F(BarLocks, LockThatCannotBeCreatedFailsThePostAndLosesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs without inodes to spare needs root";
  Crowd crowd(2, "RIP");
  ASSERT_TRUE(crowd.ready()) << crowd.failure();
  TmpfsMount tmpfs(crowd.data(), "size=1m,nr_inodes=64,mode=0755");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.why();
  // Node 1 is online but not in the bar yet: its message file gathers lines,
  // and it is the first a post of node 2 goes to.
  auto two = crowd.Start(2);
  ASSERT_TRUE(two->WaitForCaller("Node02 has entered the bar.", 20000ms)) << two->Caller().Text();
  const std::string mailbox = crowd.data() + "/NACT1.DAT";
  ASSERT_TRUE(Exists(mailbox));
  const std::string unread = ReadFile(mailbox);
  for (int i = 0;; ++i) {
    const int fd =
        ::open((crowd.data() + "/fill" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC);
      break;
    }
    ::close(fd);
  }
  TypeLine(*two, "hello");
  EXPECT_EQ(two->WaitForExit(10000ms), 101) << two->Console().Text();
  EXPECT_NE(ReadFile(crowd.lord() + "/QUORBAR.ERR")
                .find("Exitcode = 101\r\nI/O ERROR      :Disk write error\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(mailbox), unread);
}

// A name planted at the node's own lock: the lines wait unshown, nothing
// outside the directory is touched, and the node still answers its caller's
// hang-up at once.
TEST_F(BarLocks, PlantedLockNamesNeverKeepTheNodeFromAHangUp) {
  struct Row {
    const char* what;
    std::function<void(const std::string& lock, const std::string& outside)> plant;
  };
  const Row rows[] = {
      {"symlink to a file",
       [](const std::string& lock, const std::string& outside) {
         WriteFile(outside + "/secret", "keep");
         ::symlink((outside + "/secret").c_str(), lock.c_str());
       }},
      {"dangling symlink",
       [](const std::string& lock, const std::string& outside) {
         ::symlink((outside + "/new").c_str(), lock.c_str());
       }},
      {"FIFO", [](const std::string& lock, const std::string&) { ::mkfifo(lock.c_str(), 0644); }},
      {"directory",
       [](const std::string& lock, const std::string&) { ::mkdir(lock.c_str(), 0755); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Crowd crowd(1, "RIP");
    ASSERT_TRUE(crowd.ready()) << crowd.failure();
    const std::string outside = crowd.lord() + "/outside";
    ::mkdir(outside.c_str(), 0755);
    auto one = crowd.Start(1);
    ASSERT_TRUE(one->WaitForCaller("Node01 has entered the bar.", 20000ms)) << one->Caller().Text();
    const std::string lock = crowd.data() + "/NACT1.DAX";
    row.plant(lock, outside);
    struct stat planted {};
    ASSERT_EQ(::lstat(lock.c_str(), &planted), 0);
    WriteFile(crowd.data() + "/NACT1.DAT", CrLf({"`%planted line"}));
    // Given time to find its mail, the node shows none of it.
    EXPECT_FALSE(one->WaitForCaller("planted line", 600ms));
    one->HangUpCaller();
    EXPECT_EQ(one->WaitForExit(1000ms), 0) << one->Console().Text();
    struct stat after {};
    ASSERT_EQ(::lstat(lock.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, planted.st_mode);
    EXPECT_EQ(ReadFile(crowd.data() + "/NACT1.DAT"), CrLf({"`%planted line"}));
    EXPECT_FALSE(Exists(outside + "/new"));
    if (Exists(outside + "/secret")) {
      EXPECT_EQ(ReadFile(outside + "/secret"), "keep");
    }
  }
}

// A local node (no carrier to lose) waiting for a lock whose holder is alive
// ends on SIGTERM.
TEST_F(BarLocks, TerminationEndsALocalNodeWaitingForALock) {
  Lordsim({"visit", lord_.path(), "--node", "1", "--record", "0", "--name", "Mara"});
  auto one = Start("1");
  ASSERT_TRUE(one->WaitForConsole("Please enter your name below", 20000ms))
      << one->Console().Text();
  one->TypeLocal("\r");
  ASSERT_TRUE(one->WaitForConsole("Mara has entered the bar.", 20000ms)) << one->Console().Text();
  // A live holder: this test, with the lock's advisory mark on.
  const std::string lock = lord_ / "NACT1.DAX";
  const int held = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  WriteFile(lord_ / "NACT1.DAT", CrLf({"`%waiting line"}));
  EXPECT_FALSE(one->WaitForConsole("waiting line", 400ms));  // it waits for the lock
  one->Signal(SIGTERM);
  EXPECT_EQ(one->WaitForExit(1000ms), 0) << one->Console().Text();
  EXPECT_TRUE(Exists(lock));  // a live holder's lock is never broken
  ::close(held);
}

// A second copy of a node ends at start with a message and leaves the first
// one's session alone.
TEST_F(BarLocks, SecondCopyOfANodeEndsAtStart) {
  Crowd crowd(1, "RIP");
  ASSERT_TRUE(crowd.ready()) << crowd.failure();
  auto first = crowd.Start(1);
  ASSERT_TRUE(first->WaitForCaller("Node01 has entered the bar.", 20000ms))
      << first->Caller().Text();
  ASSERT_TRUE(Exists(crowd.data() + "/NACT1.RUN"));
  auto second = crowd.Start(1);
  EXPECT_TRUE(
      second->WaitForConsole("ERROR: Node 1 is already running; this copy of it ends.", 10000ms))
      << second->Console().Text();
  EXPECT_EQ(second->WaitForExit(10000ms), 0);
  EXPECT_EQ(second->CallerBytes(), "");
  EXPECT_FALSE(Exists(crowd.lord() + "/QUORBAR.ERR"));
  ASSERT_TRUE(Exists(crowd.data() + "/NACT1.RUN"));
  TypeLine(*first, "still here");
  EXPECT_TRUE(first->WaitForCaller("[Node01] still here")) << first->Caller().Text();
  TypeLine(*first, "%QUIT");
  ASSERT_TRUE(first->WaitForCaller("<MORE>"));
  first->TypeRemote(" ");
  EXPECT_EQ(first->WaitForExit(10000ms), 0);
  EXPECT_FALSE(Exists(crowd.data() + "/NACT1.RUN"));
  EXPECT_FALSE(Exists(crowd.lord() + "/OUT.0"));
}

}  // namespace
}  // namespace e2e
