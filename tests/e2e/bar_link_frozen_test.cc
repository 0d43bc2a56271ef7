// A node of a linked board frozen while it holds its mailbox's lock, with
// the real links and broker: the link passes that mailbox over and holds
// its lines, the board's other nodes go on hearing the other board (and it
// them), the frozen node gets every line in order once it thaws, and a
// stop during the freeze ends the link at once and tells what it held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/linked_board.h"

namespace e2e {
namespace {

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }

// A process that holds a lock file as a live node does (created, marked
// with a shared advisory lock) until it is told to let go; it is stopped
// and continued as a node is (SIGSTOP, SIGCONT), its lock held throughout.
class FrozenHolder {
 public:
  explicit FrozenHolder(const std::string& lock) {
    int ready[2];
    int go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    const char* path = lock.c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      const int fd = ::open(path, O_RDONLY | O_CREAT | O_EXCL, 0666);
      const char ok = fd >= 0 && ::flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      char c = 0;
      if (::read(go[0], &c, 1) == 1) ::unlink(path);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char ok = 0;
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y') << lock;
    ::close(ready[0]);
    EXPECT_EQ(::kill(pid_, SIGSTOP), 0);
  }
  ~FrozenHolder() { Thaw(); }
  FrozenHolder(const FrozenHolder&) = delete;
  FrozenHolder& operator=(const FrozenHolder&) = delete;

  // Continues it; it releases the lock, as the node does once it runs on.
  void Thaw() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    EXPECT_EQ(::write(go_, "x", 1), 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(go_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

// Waits until the node's caller has seen every line, in order, each once.
::testing::AssertionResult SeesEachOnceInOrder(Process& node,
                                               const std::vector<std::string>& lines) {
  node.WaitUntil(
      [&] { return PlainText(node.CallerBytes()).find(lines.back()) != std::string::npos; },
      15000ms);
  const std::string bytes = PlainText(node.CallerBytes());
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = bytes.find(line, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing or out of order: " << line << "\n"
                                           << node.Caller().Text();
    }
    if (Count(bytes, line) != 1) {
      return ::testing::AssertionFailure() << Count(bytes, line) << " times: " << line;
    }
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

class BarLinkFrozenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!broker_.ready()) GTEST_SKIP() << broker_.why();
    ASSERT_TRUE(dragon_.StartLink()) << dragon_.LinkLog() << broker_.log();
    ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog() << broker_.log();
    ann_ = rest_.Seat(1, 0, "Ann");
    bob_ = rest_.Seat(2, 1, "Bob");
    cid_ = rest_.Seat(3, 2, "Cid");
    mara_ = dragon_.Seat(1, 0, "Mara");
    for (Process* node : {ann_.get(), bob_.get(), cid_.get()}) {
      ASSERT_TRUE(node->WaitForCaller("Mara@Dragon's Lair has entered the bar."))
          << node->Caller().Text();
    }
  }

  // Mara posts each line; Ann and Bob, beside the frozen node, see each
  // one while the freeze lasts.
  void MaraSays(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      TypeLine(*mara_, line);
      ASSERT_TRUE(mara_->WaitForCaller("[Mara] " + line)) << mara_->Caller().Text();
      for (Process* node : {ann_.get(), bob_.get()}) {
        ASSERT_TRUE(node->WaitForCaller("[Mara@Dragon's Lair] " + line, 5000ms))
            << line << "\n"
            << node->Caller().Text() << rest_.LinkLog();
      }
    }
  }

  MqttBroker broker_{{.boards = {Board("dragon"), Board("rest")}}};
  LinkedBoard dragon_{broker_, "dragon", "Dragon's Lair"};
  LinkedBoard rest_{broker_, "rest", "Quorvan's Rest", 3};
  std::unique_ptr<Process> ann_, bob_, cid_, mara_;
};

TEST_F(BarLinkFrozenTest, TheOthersHearOnAndTheFrozenNodeGetsEveryLineInOrderAfter) {
  FrozenHolder frozen(rest_.File("NACT3.DAX"));
  const std::vector<std::string> lines = {"one from the lair", "two from the lair",
                                          "three from the lair"};
  MaraSays(lines);
  // The link's loop runs on: the board's own lines still go out.
  TypeLine(*ann_, "the rest answers");
  ASSERT_TRUE(mara_->WaitForCaller("[Ann@Quorvan's Rest] the rest answers", 5000ms))
      << mara_->Caller().Text() << rest_.LinkLog();
  EXPECT_FALSE(cid_->Caller().Contains("one from the lair")) << cid_->Caller().Text();

  frozen.Thaw();
  std::vector<std::string> expected;
  for (const std::string& line : lines) expected.push_back("[Mara@Dragon's Lair] " + line);
  EXPECT_TRUE(SeesEachOnceInOrder(*cid_, expected)) << rest_.LinkLog();
  EXPECT_EQ(rest_.LinkLog().find("lost the broker"), std::string::npos) << rest_.LinkLog();
  EXPECT_EQ(rest_.LinkLog().find("could not be delivered"), std::string::npos) << rest_.LinkLog();
}

TEST_F(BarLinkFrozenTest, AStopDuringTheFreezeEndsTheLinkAtOnceAndTellsWhatItHeld) {
  FrozenHolder frozen(rest_.File("NACT3.DAX"));
  MaraSays({"four from the lair", "five from the lair"});
  rest_.link().Signal(SIGTERM);
  // Its exit code within the second; -1 when it had not ended by then.
  EXPECT_EQ(rest_.link().WaitForExit(1000ms), 0) << rest_.LinkLog();
  const std::string log = rest_.LinkLog();
  EXPECT_NE(log.find("barlink: 2 line(s) for node 3 could not be delivered.\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("barlink: stopped\n"), std::string::npos) << log;
  frozen.Thaw();
  EXPECT_FALSE(cid_->Caller().Contains("four from the lair")) << cid_->Caller().Text();
}

}  // namespace
}  // namespace e2e
