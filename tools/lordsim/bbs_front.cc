// The BBS front (see bbs_front.h). One process and one poll loop: callers at
// the name prompt are served side by side, and node and player records are
// handed out here alone, so two callers can never be seated on one node.
// Each seated caller's QUORBAR is a child in a session of its own, with the
// connection at the descriptor number written in its door32.sys, standard
// input from /dev/null and its local console written to
// node<N>/console.log. SIGCHLD, SIGINT and SIGTERM reach the loop through a
// pipe.
#include "tools/lordsim/bbs_front.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "chatfiles/chat_directory.h"
#include "door/telnet/telnet_protocol.h"
#include "tools/lordsim/lord_files.h"

namespace qb::lordsim {
namespace {

constexpr std::size_t kNameLimit = 30;
constexpr int kNamePromptMs = 120000;  // a caller who types nothing is let go
// After the Enter of the name, the rest of a CR LF and late option answers
// are read here, not by QUORBAR.
constexpr int kSettleMs = 100;
constexpr int kHangUpWaitMs = 5000;
constexpr const char* kPrompt = "What is your name? ";
constexpr int kSendBufferBytes = 32768;

int signal_pipe[2] = {-1, -1};

void OnSignal(int number) {
  const char byte = static_cast<char>(number);
  (void)!write(signal_pipe[1], &byte, 1);
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Log(const std::string& text) { std::fprintf(stderr, "lordsim: %s\n", text.c_str()); }

// A caller before QUORBAR takes the connection.
struct Caller {
  int fd = -1;
  std::string peer;
  TelnetProtocol telnet;
  std::string name;
  int escape = 0;        // 0, 1 after ESC, 2 inside a CSI or SS3 key sequence
  bool seated = false;   // the node's files are written
  bool started = false;  // QUORBAR has the connection
  std::int64_t deadline = 0;
  std::string node;
  int record = -1;
  bool done = false;  // to be closed
};

struct Session {
  std::string node;
  int record = -1;
  std::string name;
};

// The caller has left LORD: his node is free, and he is in no add-on (LORD
// removes the location file on return from one, whatever the module did).
void FreeNode(const std::string& dir, const std::string& node, int record) {
  RemoveFile(dir, "INFO." + node);
  if (record >= 0) RemoveFile(dir, "OUT." + std::to_string(record));
}

bool IsInfoName(const char* name, std::string& node) {
  if (strncasecmp(name, "INFO.", 5) != 0) return false;
  node = name + 5;
  return !node.empty() && node.find_first_not_of("0123456789") == std::string::npos;
}

class Front {
 public:
  explicit Front(const ServeSettings& settings) : s_(settings) {}
  int Run();

 private:
  bool Listen();
  void Accept();
  void ReadFrom(Caller& c);
  void Key(Caller& c, char key);
  void NameEntered(Caller& c);
  std::string Seat(Caller& c);
  void Start(Caller& c);
  void Reap();
  void HangUpAll();
  void Send(Caller& c, const std::string& text);
  // Nodes and records in use: this front's, and those of INFO files others wrote.
  void InUse(std::map<std::string, int>& nodes) const;

  ServeSettings s_;
  int listener_ = -1;
  std::list<Caller> callers_;
  std::map<pid_t, Session> sessions_;
};

bool Front::Listen() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ >= 0) {
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(s_.port));
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0) {
    Log("cannot listen on 127.0.0.1:" + std::to_string(s_.port) + ": " + std::strerror(errno));
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  Log("listening on 127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  return true;
}

void Front::Send(Caller& c, const std::string& text) {
  std::string bytes;
  TelnetProtocol::Encode(text, bytes);
  if (send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) c.done = true;
}

void Front::Accept() {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (fd <= 2) {  // QUORBAR's standard streams take 0 to 2
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    if (moved < 0) return;
    fd = moved;
  }
  // A modest send buffer, as a BBS keeps per caller: a caller who stops
  // reading fills it within a few screens, and the door's give-up rule
  // notices him then rather than after megabytes of loopback buffering.
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
  Caller& c = callers_.emplace_back();
  c.fd = fd;
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  c.peer = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
  c.deadline = NowMs() + kNamePromptMs;
  std::string offers = c.telnet.Start();
  send(fd, offers.data(), offers.size(), MSG_NOSIGNAL);
  Send(c, "\r\nLordsim Test BBS\r\n\r\n" + std::string(kPrompt));
  Log("call from " + c.peer);
}

void Front::ReadFrom(Caller& c) {
  char buffer[512];
  ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    Log("caller " + c.peer + " left at the name prompt");
    c.done = true;
    return;
  }
  if (n < 0) return;
  std::string data, replies;
  c.telnet.Receive(std::string_view(buffer, static_cast<std::size_t>(n)), data, replies);
  if (!replies.empty()) send(c.fd, replies.data(), replies.size(), MSG_NOSIGNAL);
  for (char key : data) {
    if (c.seated || c.done) break;  // keys after the Enter are QUORBAR's to ask for again
    Key(c, key);
  }
}

void Front::Key(Caller& c, char key) {
  const auto byte = static_cast<unsigned char>(key);
  if (c.escape == 1) {
    c.escape = (key == '[' || key == 'O') ? 2 : 0;
    return;
  }
  if (c.escape == 2) {
    if (byte >= 0x40 && byte <= 0x7E) c.escape = 0;
    return;
  }
  // A client that refused our echo echoes its own keys.
  const bool echo = c.telnet.LocalSide(telnet::kEcho) != TelnetProtocol::Side::kNo;
  if (key == '\r' || key == '\n') {
    NameEntered(c);
  } else if (key == '\b' || byte == 127) {
    if (!c.name.empty()) {
      c.name.pop_back();
      if (echo) Send(c, "\b \b");
    }
  } else if (byte == 27) {
    c.escape = 1;
  } else if (byte >= 32 && byte < 127 && c.name.size() < kNameLimit &&
             !(key == ' ' && c.name.empty())) {
    c.name += key;
    if (echo) Send(c, std::string(1, key));
  }
}

void Front::InUse(std::map<std::string, int>& nodes) const {
  if (DIR* handle = opendir(s_.dir.c_str())) {
    while (dirent* entry = readdir(handle)) {
      std::string node, first;
      if (!IsInfoName(entry->d_name, node)) continue;
      std::string bytes;
      ReadWholeFile(s_.dir, entry->d_name, bytes);
      nodes[std::to_string(std::atoi(node.c_str()))] = std::atoi(bytes.c_str());
    }
    closedir(handle);
  }
  for (const auto& [pid, session] : sessions_) nodes[session.node] = session.record;
  for (const Caller& c : callers_) {
    if (c.seated) nodes[c.node] = c.record;
  }
}

void Front::NameEntered(Caller& c) {
  while (!c.name.empty() && c.name.back() == ' ') c.name.pop_back();
  if (c.name.empty()) {
    Send(c, "\r\n" + std::string(kPrompt));
    return;
  }
  std::map<std::string, int> in_use;
  InUse(in_use);
  std::vector<std::string> names = ReadPlayerNames(s_.dir);
  int record = -1;
  for (std::size_t i = 0; i < names.size() && record < 0; ++i) {
    if (strcasecmp(names[i].c_str(), c.name.c_str()) == 0) record = static_cast<int>(i);
  }
  if (record >= 0) c.name = names[record];  // as the player file spells it
  bool online = false;
  for (const auto& [node, r] : in_use) online = online || (record >= 0 && r == record);
  if (online) {
    Send(c, "\r\n" + c.name + " is on another node already.\r\n" + kPrompt);
    c.name.clear();
    return;
  }
  if (record < 0) {
    // A new player: the first unused record, else one more.
    auto unused = std::find(names.begin(), names.end(), std::string());
    record = static_cast<int>(unused - names.begin());
    bool taken = true;
    while (taken) {  // an unused record a caller being seated holds
      taken = false;
      for (const auto& [node, r] : in_use) taken = taken || r == record;
      if (taken) ++record;
    }
  }
  c.record = record;
  for (int n = 1; n <= kPresenceNodes && c.node.empty(); ++n) {
    if (in_use.count(std::to_string(n)) == 0) c.node = std::to_string(n);
  }
  if (c.node.empty()) {
    Send(c, "\r\nEvery node is busy. Call again later.\r\n");
    c.done = true;
    return;
  }
  if (std::string error = Seat(c); !error.empty()) {
    Log("cannot seat " + c.name + " on node " + c.node + ": " + error);
    Send(c, "\r\nThe BBS cannot seat you now. Call again later.\r\n");
    c.done = true;
    return;
  }
  c.seated = true;
  c.deadline = NowMs() + kSettleMs;
  Send(c, "\r\nWelcome, " + c.name + ". You are on node " + c.node + ".\r\n");
}

// The player record, the node's directory and drop file, its node control
// file, and the player online and in the bar, as LORD leaves them.
std::string Front::Seat(Caller& c) {
  std::vector<std::string> names = ReadPlayerNames(s_.dir);
  std::string error;
  if (static_cast<std::size_t>(c.record) >= names.size() || names[c.record].empty()) {
    error = WritePlayer(s_.dir, c.record, c.name);
  }
  const std::string node_dir = s_.dir + "/node" + c.node;
  if (error.empty() && mkdir(node_dir.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot create " + node_dir + ": " + std::strerror(errno);
  }
  Door32Settings drop;
  drop.handle = c.fd;
  drop.record = c.record + 1;
  drop.real_name = drop.alias = c.name;
  drop.node = c.node;
  if (error.empty()) error = WriteDoor32File(node_dir, drop);
  NodeSettings node;
  node.bbs_type = "DOOR32";
  node.drop_dir = DosDirectory(node_dir);
  if (error.empty() && node.drop_dir.empty()) error = "no DOS name for " + node_dir;
  if (error.empty()) error = WriteNodeFile(s_.dir, c.node, node);
  OnlineSettings online;
  online.node = c.node;
  online.record = c.record;
  online.name = c.name;
  if (error.empty()) error = WriteInfoFile(s_.dir, online);
  if (error.empty()) error = WriteTextFile(s_.dir, "OUT." + std::to_string(c.record), {kBarTitle});
  return error;
}

void Front::Start(Caller& c) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // the front's terminal keys do not reach the node; the front hangs it up
    for (int number : {SIGCHLD, SIGINT, SIGTERM, SIGPIPE}) signal(number, SIG_DFL);
    if (chdir(s_.dir.c_str()) != 0) _exit(127);
    fcntl(c.fd, F_SETFD, fcntl(c.fd, F_GETFD) & ~FD_CLOEXEC);
    int null = open("/dev/null", O_RDONLY);
    int log = open(("node" + c.node + "/console.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || log < 0) _exit(127);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    close(null);
    close(log);
    std::vector<std::string> words = {s_.quorbar, c.node};
    words.insert(words.end(), s_.args.begin(), s_.args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(s_.quorbar.c_str(), argv.data());
    std::fprintf(stderr, "lordsim: cannot run %s: %s\n", s_.quorbar.c_str(), std::strerror(errno));
    _exit(127);
  }
  if (pid < 0) {
    Log("cannot start QUORBAR: " + std::string(std::strerror(errno)));
  } else {
    c.started = true;
    sessions_[pid] = Session{c.node, c.record, c.name};
    Log("node " + c.node + ": " + c.name + " (player " + std::to_string(c.record) +
        ", descriptor " + std::to_string(c.fd) + ")");
  }
  c.done = true;  // the connection is QUORBAR's now; this copy closes
}

void Front::Reap() {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    auto it = sessions_.find(pid);
    if (it == sessions_.end()) continue;
    FreeNode(s_.dir, it->second.node, it->second.record);
    std::string how = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status));
    Log("node " + it->second.node + " free again (QUORBAR ended with " + how + ")");
    sessions_.erase(it);
  }
}

void Front::HangUpAll() {
  for (const auto& [pid, session] : sessions_) kill(pid, SIGHUP);
  const std::int64_t end = NowMs() + kHangUpWaitMs;
  while (!sessions_.empty() && NowMs() < end) {
    pollfd p{signal_pipe[0], POLLIN, 0};
    poll(&p, 1, 50);
    char drain[64];
    while (read(signal_pipe[0], drain, sizeof drain) > 0) {
    }
    Reap();
  }
  for (const auto& [pid, session] : sessions_) kill(pid, SIGKILL);
  while (!sessions_.empty() && waitpid(-1, nullptr, 0) > 0) Reap();
  for (auto& [pid, session] : sessions_) FreeNode(s_.dir, session.node, session.record);
  for (Caller& c : callers_) close(c.fd);
  callers_.clear();
}

int Front::Run() {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGCHLD, SIGINT, SIGTERM}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (!Listen()) return 1;

  for (;;) {
    std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    std::int64_t next = -1;
    for (const Caller& c : callers_) {
      fds.push_back({c.fd, POLLIN, 0});
      next = next < 0 ? c.deadline : std::min(next, c.deadline);
    }
    int timeout = next < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, next - NowMs()));
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return 1;

    if (fds[1].revents != 0) {
      char signals[64];
      ssize_t n;
      bool stop = false;
      while ((n = read(signal_pipe[0], signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
          stop = stop || signals[i] == SIGINT || signals[i] == SIGTERM;
      }
      Reap();
      if (stop) {
        Log("stopping: hanging up every node");
        HangUpAll();
        return 0;
      }
    }
    std::size_t at = 2;
    for (Caller& c : callers_) {
      if (at < fds.size() && fds[at++].revents != 0) ReadFrom(c);
      if (c.done) continue;
      if (NowMs() >= c.deadline) {
        if (c.seated) {
          Start(c);
        } else {
          Send(c, "\r\nNo name given. Goodbye.\r\n");
          c.done = true;
        }
      }
    }
    for (auto it = callers_.begin(); it != callers_.end();) {
      if (it->done) {
        if (it->seated && !it->started) FreeNode(s_.dir, it->node, it->record);
        close(it->fd);
        it = callers_.erase(it);
      } else {
        ++it;
      }
    }
    if (fds[0].revents != 0) Accept();
  }
}

}  // namespace

int Serve(const ServeSettings& settings) { return Front(settings).Run(); }

}  // namespace qb::lordsim
