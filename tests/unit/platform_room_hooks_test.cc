// What the platform's lower rooms get from the higher ones through hooks:
// the exit chain gives back, at the end, what the file layer and the waits
// took (they hand it their duties when they first take something), and the
// waits and the end draw the console only once it is in use. Each end runs
// in a child process; the one that must start with an unused console is a
// fresh run of this binary.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/console/console.h"
#include "platform/files/descriptor_posix.h"
#include "platform/files/lock_files.h"
#include "platform/files/text_file.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"
#include "platform/waiting/idle_wait.h"
#include "platform_temp_dir.h"

namespace {

class PlatformRoomHooks : public platform_test::TempDirTest {
 protected:
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

std::string g_lock;

// An exit step: whether the lock is still there when the steps run.
void TraceTheLock() {
  const bool held = platform::ProbeLockFile(g_lock).kind != platform::LockProbe::Kind::kAbsent;
  std::FILE* out = std::fopen("trace.txt", "w");
  std::fputs(held ? "held" : "released", out);
  std::fclose(out);
}

// A lock, a replacement not yet in place and a doorbell, taken and then left
// to the end: the lock is gone before the first exit step, and nothing of
// the three is left once the process has ended.
TEST_F(PlatformRoomHooks, TheEndGivesBackWhatTheFilesAndTheWaitsTook) {
  Put("LIST.DAT", "old\r\n");
  g_lock = Dos("NODE1.LCK");
  EXPECT_EXIT(
      {
        platform::AddExitStep(TraceTheLock);
        if (platform::TakeLockFile(g_lock) != 0) platform::Halt(1);
        platform::TextFile list(Dos("LIST.DAT"));
        list.RewriteReplacing();
        list.WriteLine("new");
        if (platform::Fd(platform::OpenDoorbell(Dos("NACT1.DAT"))) < 0) platform::Halt(2);
        if (Names().size() != 4) platform::Halt(3);  // lock, list, its replacement, bell
        platform::Halt(4);
      },
      ::testing::ExitedWithCode(4), "");
  EXPECT_EQ(Get("trace.txt"), "released");
  EXPECT_EQ(Names(), (std::set<std::string>{"LIST.DAT", "trace.txt"}));
  EXPECT_EQ(Get("LIST.DAT"), "old\r\n");
}

// Runs only as the child of the next test, with its terminal named by
// QB_TEST_TTY: waits and ends, having used the console first when
// QB_TEST_USE_CONSOLE is set.
TEST(PlatformRoomHooksChild, DISABLED_WaitsAndEndsOnATerminal) {
  std::fflush(stdout);
  const int tty = ::open(std::getenv("QB_TEST_TTY"), O_RDWR | O_NOCTTY);
  if (tty < 0 || ::dup2(tty, STDOUT_FILENO) < 0) platform::Halt(1);
  if (std::getenv("QB_TEST_USE_CONSOLE") != nullptr) platform::console::Write("used");
  platform::Delay(1);
  platform::IdleWait(1);
  platform::Halt(0);
}

// What a fresh process that waits and ends writes on its terminal, up to a
// mark the test writes there once the process has gone.
std::string WrittenOnTheTerminal(bool use_console) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(::grantpt(master), 0);
  EXPECT_EQ(::unlockpt(master), 0);
  const std::string slave_name = ::ptsname(master);
  // Held open here, so the terminal outlives the child and keeps its output.
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("QB_TEST_TTY", slave_name.c_str(), 1);
    if (use_console) ::setenv("QB_TEST_USE_CONSOLE", "1", 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execl(self.c_str(), self.c_str(), "--gtest_also_run_disabled_tests",
            "--gtest_filter=PlatformRoomHooksChild.DISABLED_WaitsAndEndsOnATerminal", nullptr);
    ::_exit(127);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(::write(slave, "#", 1), 1);
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find('#') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  ::close(slave);
  ::close(master);
  return seen;
}

// A program that never uses the console (the link, a tool) leaves the
// terminal it runs on as it was: no wait and no end draws an empty screen
// over what the terminal shows. One that uses it, even without Init, has it
// drawn at its waits and handed back at its end.
TEST(PlatformRoomHooksConsole, OnlyAConsoleInUseIsDrawn) {
  EXPECT_EQ(WrittenOnTheTerminal(false), "#");
  const std::string used = WrittenOnTheTerminal(true);
  EXPECT_TRUE(used.starts_with("\x1b[0m\x1b[H\x1b[2J")) << used;
  EXPECT_NE(used.find("used"), std::string::npos) << used;
  EXPECT_NE(used.find("\x1b[0 q"), std::string::npos) << used;  // handed back
}

}  // namespace
