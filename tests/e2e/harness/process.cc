// One program under test. Its console is a pty (80 x 25, the child's
// controlling terminal, standard input and output) or a pair of pipes; COM1 is
// optionally a second pty whose slave the program opens through QUORBAR_COM1
// while the harness plays the caller on the master. Standard error goes to a
// pipe of its own, kept for diagnostics.
//
// Nothing runs in the background: every Wait* pumps, reading all that is
// available from the masters and pipes into the byte logs and the two Screens,
// and writes the emulators' answers to terminal queries back to the program.
// The harness keeps its own copy of each slave open, so output written just
// before the program ends is never lost to a closed pty.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "e2e/harness/harness.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Builds the child's environment: the test's own, less every QUORBAR_
// setting (so that a sysop's shell cannot leak into a test), then a terminal
// type, a UTF-8 locale and the fixed pauses skipped, then what the test asks
// for.
std::vector<std::string> ChildEnvironment(const RunOptions& options, const std::string& com1_path) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    std::string name = text.substr(0, equals);
    if (name.rfind("QUORBAR_", 0) == 0 || name == "LC_ALL" || name == "LC_CTYPE") continue;
    env[name] = text.substr(equals + 1);
  }
  env["TERM"] = "xterm";
  env["LANG"] = "C.UTF-8";
  if (!com1_path.empty()) env["QUORBAR_COM1"] = com1_path;
  if (!options.real_pauses) env["QUORBAR_SKIP_PAUSES"] = "1";
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> flat;
  for (const auto& [name, value] : env) flat.push_back(name + "=" + value);
  return flat;
}

}  // namespace

struct Process::Impl {
  pid_t pid = -1;
  bool exited = false;
  int exit_code = -1;

  bool console_pty = true;
  int console_master = -1;  // pty master, or the read end of the stdout pipe
  int console_slave = -1;   // the harness's copy of the console slave
  int stdin_pipe = -1;      // write end of the stdin pipe (pipe mode)
  std::string stdin_pending;
  int stderr_pipe = -1;
  int com1_master = -1;
  int com1_slave = -1;

  Screen console;
  Screen caller;
  std::string console_bytes;
  std::string caller_bytes;
  std::string stderr_bytes;

  void Start(const RunOptions& options);
  bool Pump(Millis wait);
  void Reap(bool block);
  void WriteAll(int& fd, const std::string& bytes);
  void FeedConsole(const std::string& bytes);
};

void Process::Impl::Start(const RunOptions& options) {
  // A write to a program that has gone must fail, not kill the test.
  signal(SIGPIPE, SIG_IGN);
  console_pty = options.console_on_pty;

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int child_in = -1, child_out = -1;
  if (console_pty) {
    if (openpty(&console_master, &console_slave, nullptr, nullptr, &size) != 0) {
      std::perror("harness: openpty (console)");
      std::abort();
    }
  } else {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
      std::perror("harness: pipe");
      std::abort();
    }
    child_in = in_pipe[0];
    stdin_pipe = in_pipe[1];
    console_master = out_pipe[0];
    child_out = out_pipe[1];
    stdin_pending = options.stdin_bytes;
  }
  int err_pipe[2];
  if (pipe(err_pipe) != 0) {
    std::perror("harness: pipe");
    std::abort();
  }
  stderr_pipe = err_pipe[0];

  std::string com1_path;
  if (options.com1_on_pty) {
    if (openpty(&com1_master, &com1_slave, nullptr, nullptr, &size) != 0) {
      std::perror("harness: openpty (COM1)");
      std::abort();
    }
    // A serial line neither echoes nor translates; until the program sets the
    // port up itself, keys the caller types must not come back as output.
    termios raw;
    tcgetattr(com1_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(com1_slave, TCSANOW, &raw);
    com1_path = ttyname(com1_slave);
  }

  std::vector<std::string> env = ChildEnvironment(options, com1_path);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (args.empty()) {
    std::fprintf(stderr, "harness: RunOptions.argv is empty\n");
    std::abort();
  }

  pid = fork();
  if (pid < 0) {
    std::perror("harness: fork");
    std::abort();
  }
  if (pid == 0) {
    setsid();
    if (console_pty) {
      ioctl(console_slave, TIOCSCTTY, 0);
      dup2(console_slave, 0);
      dup2(console_slave, 1);
    } else {
      dup2(child_in, 0);
      dup2(child_out, 1);
    }
    dup2(err_pipe[1], 2);
    // Everything else the test process holds stays out of the program.
    long max_fd = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max_fd > 0 ? max_fd : 1024); ++fd) close(fd);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTTOU, SIGTTIN})
      signal(sig, SIG_DFL);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
      std::fprintf(stderr, "harness: cannot enter %s: %s\n", options.cwd.c_str(),
                   std::strerror(errno));
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    std::fprintf(stderr, "harness: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }

  CloseFd(child_in);
  CloseFd(child_out);
  close(err_pipe[1]);
  for (int fd : {console_master, console_slave, stdin_pipe, stderr_pipe, com1_master, com1_slave}) {
    if (fd >= 0) SetCloseOnExec(fd);
  }
  for (int fd : {console_master, stdin_pipe, stderr_pipe, com1_master}) {
    if (fd >= 0) SetNonBlocking(fd);
  }
  if (!console_pty && stdin_pending.empty()) CloseFd(stdin_pipe);
}

void Process::Impl::FeedConsole(const std::string& bytes) {
  console_bytes += bytes;
  if (console_pty) {
    console.Feed(bytes);
    std::string replies = console.TakeReplies();
    if (!replies.empty()) WriteAll(console_master, replies);
    return;
  }
  // Plain text ends its lines with a bare newline; the screen shows it as
  // the lines a person reading the pipe would see.
  std::string text;
  for (char c : bytes) {
    if (c == '\n') text += '\r';
    text += c;
  }
  console.Feed(text);
  console.TakeReplies();
}

// Reads everything available, waiting at most `wait` for the first byte.
// Returns whether anything was read or written.
bool Process::Impl::Pump(Millis wait) {
  bool progress = false;
  for (;;) {
    std::vector<pollfd> fds;
    if (console_master >= 0) fds.push_back({console_master, POLLIN, 0});
    if (stderr_pipe >= 0) fds.push_back({stderr_pipe, POLLIN, 0});
    if (com1_master >= 0) fds.push_back({com1_master, POLLIN, 0});
    if (stdin_pipe >= 0 && !stdin_pending.empty()) fds.push_back({stdin_pipe, POLLOUT, 0});
    if (fds.empty()) return progress;
    int timeout = progress ? 0 : static_cast<int>(wait.count());
    int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return progress;

    for (const pollfd& entry : fds) {
      if (entry.revents == 0) continue;
      if (entry.fd == stdin_pipe) {
        ssize_t written = write(stdin_pipe, stdin_pending.data(), stdin_pending.size());
        if (written > 0) {
          stdin_pending.erase(0, static_cast<size_t>(written));
          progress = true;
        }
        if (stdin_pending.empty() || (written < 0 && errno != EAGAIN)) CloseFd(stdin_pipe);
        continue;
      }
      char buffer[8192];
      ssize_t got = read(entry.fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) {
        // End of a pipe, or a pty whose other side has gone.
        if (entry.fd == console_master)
          CloseFd(console_master);
        else if (entry.fd == stderr_pipe)
          CloseFd(stderr_pipe);
        else if (entry.fd == com1_master)
          CloseFd(com1_master);
        continue;
      }
      progress = true;
      std::string bytes(buffer, static_cast<size_t>(got));
      if (entry.fd == console_master) {
        FeedConsole(bytes);
      } else if (entry.fd == stderr_pipe) {
        stderr_bytes += bytes;
      } else {
        caller_bytes += bytes;
        caller.Feed(bytes);
        std::string replies = caller.TakeReplies();
        if (!replies.empty()) WriteAll(com1_master, replies);
      }
    }
  }
}

void Process::Impl::Reap(bool block) {
  if (exited || pid <= 0) return;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid) return;
  exited = true;
  if (WIFEXITED(status))
    exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit_code = 128 + WTERMSIG(status);
}

// Writes every byte, pumping output meanwhile so that a program blocked on
// writing its screen cannot stall its own input; gives up after ten seconds.
void Process::Impl::WriteAll(int& fd, const std::string& bytes) {
  size_t done = 0;
  auto deadline = Clock::now() + 10s;
  while (fd >= 0 && done < bytes.size() && Clock::now() < deadline) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd entry{fd, POLLOUT, 0};
      poll(&entry, 1, 10);
    }
  }
}

Process::Process(const RunOptions& options) : impl_(std::make_unique<Impl>()) {
  impl_->caller.SetClearHomesCursor(true);
  impl_->Start(options);
}

Process::~Process() {
  if (!impl_->exited && impl_->pid > 0) {
    // The program runs in a session of its own; take its whole group.
    kill(-impl_->pid, SIGKILL);
    kill(impl_->pid, SIGKILL);
    impl_->Reap(true);
  }
  for (int* fd : {&impl_->console_master, &impl_->console_slave, &impl_->stdin_pipe,
                  &impl_->stderr_pipe, &impl_->com1_master, &impl_->com1_slave}) {
    CloseFd(*fd);
  }
}

Screen& Process::Console() {
  impl_->Pump(0ms);
  return impl_->console;
}

Screen& Process::Caller() {
  impl_->Pump(0ms);
  return impl_->caller;
}

const std::string& Process::ConsoleBytes() {
  impl_->Pump(0ms);
  return impl_->console_bytes;
}

const std::string& Process::CallerBytes() {
  impl_->Pump(0ms);
  return impl_->caller_bytes;
}

const std::string& Process::StderrBytes() {
  impl_->Pump(0ms);
  return impl_->stderr_bytes;
}

void Process::TypeLocal(const std::string& bytes) {
  if (impl_->console_pty) {
    impl_->WriteAll(impl_->console_master, bytes);
  } else if (impl_->stdin_pipe >= 0) {
    impl_->stdin_pending += bytes;
    impl_->Pump(0ms);
  }
}

void Process::TypeRemote(const std::string& bytes) { impl_->WriteAll(impl_->com1_master, bytes); }

void Process::HangUpCaller() {
  // Closing the master hangs the line up for every opener of the slave.
  impl_->Pump(0ms);
  CloseFd(impl_->com1_master);
  CloseFd(impl_->com1_slave);
}

void Process::Signal(int signal_number) {
  impl_->Reap(false);
  if (!impl_->exited && impl_->pid > 0) kill(impl_->pid, signal_number);
}

int Process::pid() const { return impl_->pid; }

bool Process::WaitUntil(const std::function<bool()>& predicate, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  impl_->Pump(0ms);
  for (;;) {
    if (predicate()) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    bool was_running = !impl_->exited;
    impl_->Reap(false);
    auto left = std::chrono::duration_cast<Millis>(deadline - now);
    bool progress = impl_->Pump(std::min<Millis>(left, 20ms));
    // Once the program has ended and everything it wrote has been read,
    // nothing more can change.
    if (!was_running && !progress) return predicate();
  }
}

bool Process::WaitForConsole(const std::string& needle, Millis timeout) {
  return WaitUntil([&] { return impl_->console.Contains(needle); }, timeout);
}

bool Process::WaitForCaller(const std::string& needle, Millis timeout) {
  return WaitUntil([&] { return impl_->caller.Contains(needle); }, timeout);
}

bool Process::WaitForCallerBytes(const std::string& needle, Millis timeout) {
  return WaitUntil([&] { return impl_->caller_bytes.find(needle) != std::string::npos; }, timeout);
}

int Process::WaitForExit(Millis timeout) {
  WaitUntil(
      [&] {
        impl_->Reap(false);
        return impl_->exited;
      },
      timeout);
  // Read what the program wrote last (bounded: a child it left behind may
  // go on writing).
  auto drain_deadline = Clock::now() + 2s;
  while (Clock::now() < drain_deadline && impl_->Pump(impl_->exited ? 20ms : 0ms)) {
  }
  return impl_->exited ? impl_->exit_code : -1;
}

}  // namespace e2e
