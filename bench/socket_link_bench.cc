// socket_link_bench: callers on the socket link, through the BBS front
// (`lordsim serve` in front of a LORD directory, QUORBAR on each caller's
// connection), against callers on COM ptys.
//   echo   a key typed by a socket caller in the bar to its echo
//   chat   Enter on one caller to the whole line at the other: two socket
//          callers through the front, and two pty callers
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

using namespace std::chrono_literals;

const int kEchoSamples = bench::FullOrQuick(300, 60);
const int kChatSamples = bench::FullOrQuick(100, 20);
// These two durations feed the estimates given to Stage, not the measured figures.
constexpr double kEchoSeconds = 0.01;  // a key's echo and its erasure
constexpr double kChatSeconds = 0.06;  // a line typed, posted and shown, and the pause after

// A caller on a raw socket who agrees to the front's telnet offers.
class SocketCaller {
 public:
  explicit SocketCaller(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::perror("connect");
      std::exit(1);
    }
    int on = 1;
    // Without this, a small send could wait for the acknowledgement of the one before it, and that
    // wait would be counted as echo time.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~SocketCaller() { close(fd_); }
  // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end the
  // bench. The result is dropped: a lost send shows when the WaitFor after it fails.
  void Type(const std::string& bytes) const {
    (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Everything received so far, never trimmed, so its size taken before a send marks where the
  // answer to that send begins.
  const std::string& bytes() const { return got_; }
  // Reads until needle shows from `from` on, or the limit passes.
  bool WaitFor(const std::string& needle, std::size_t from = 0,
               std::chrono::milliseconds limit = 10s) {
    // Fixed once, so output that arrives without the needle does not extend the limit.
    const auto deadline = bench::Clock::now() + limit;
    while (got_.find(needle, from) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - bench::Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, and the deadline test above ends the
      // wait.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[8192];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      // Zero is a connection closed by the other side, negative an error; what came before stays
      // in got_.
      if (n <= 0) return false;
      // The search runs over the joined text, so a needle split between two reads is still found.
      got_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::string got_;
};

// Takes ints because telnet codes such as 255 do not fit a signed char in a braced list; the cast
// keeps the byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// The front on a port the system picks, in front of a fresh LORD directory.
class Front {
 public:
  // Port 0 leaves the choice to the system, so the constructor learns the port from the front's
  // own stderr line and returns once it is known.
  Front() {
    if (!bench::Lordsim({"init", dir_.path(), "--nodes", "2"})) std::exit(1);
    e2e::RunOptions options;
    options.argv = {LORDSIM_BINARY, "serve", dir_.path(), "--port", "0"};
    options.console_on_pty = false;
    process_ = std::make_unique<e2e::Process>(options);
    const std::string marker = "listening on 127.0.0.1:";
    // The result is not needed: the search below tells a front that started from one that did not.
    process_->WaitUntil([&] { return process_->StderrBytes().find(marker) != std::string::npos; });
    const std::string& log = process_->StderrBytes();
    const std::size_t at = log.find(marker);
    if (at == std::string::npos) {
      std::fprintf(stderr, "the front did not start\n%s", log.c_str());
      std::exit(1);
    }
    port_ = std::atoi(log.c_str() + at + marker.size());
  }
  // A caller who gives the name and is in the bar.
  std::unique_ptr<SocketCaller> Call(const std::string& name) {
    auto caller = std::make_unique<SocketCaller>(port_);
    constexpr int kIac = 255, kDo = 253, kWont = 252;
    // The telnet answers go out at once, without reading the offers first: yes to options 1 and 3,
    // no to 31.
    caller->Type(Bytes({kIac, kDo, 1, kIac, kDo, 3, kIac, kWont, 31}));
    if (!caller->WaitFor("What is your name? ")) std::exit(1);
    caller->Type(name + "\r\n");
    // Searched from the start of the text, so an entry line that came in together with earlier
    // output counts too.
    if (!caller->WaitFor(name + " has entered the bar.", 0, 60s)) {
      std::fprintf(stderr, "%s did not enter\n%s", name.c_str(), process_->StderrBytes().c_str());
      std::exit(1);
    }
    return caller;
  }

 private:
  // Declared before process_ and so destroyed after it: the front goes before the directory it
  // works in.
  e2e::TempDir dir_;
  std::unique_ptr<e2e::Process> process_;
  int port_ = 0;
};

void Settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The cells follow the table's heads: measure, samples, median, 99th percentile.
std::vector<std::string> Row(const std::string& what, const std::vector<double>& ms) {
  return {what, std::to_string(ms.size()), bench::Fixed(bench::Percentile(ms, 0.5), 3),
          bench::Fixed(bench::Percentile(ms, 0.99), 3)};
}

std::vector<double> SocketEcho(SocketCaller& caller) {
  std::vector<double> ms;
  for (int i = 0; i < kEchoSamples; ++i) {
    // Runs through a to z and starts over, so sample 27 is 'b' and neighbouring samples wait for
    // different letters.
    const std::string key(1, static_cast<char>('a' + i % 26));
    const std::size_t from = caller.bytes().size();
    const auto start = bench::Clock::now();
    caller.Type(key);
    if (!caller.WaitFor(key, from, 5s)) std::exit(1);
    ms.push_back(bench::MillisSince(start));
    const std::size_t erased = caller.bytes().size();
    // The key is taken out again outside the timed span. Waiting for the erasure keeps the line
    // from growing and its bytes out of the next sample.
    caller.Type("\x7f");
    if (!caller.WaitFor("\b \b", erased, 5s)) std::exit(1);
  }
  return ms;
}

std::vector<double> SocketChat(SocketCaller& from_caller, SocketCaller& to_caller) {
  std::vector<double> ms;
  for (int i = 0; i < kChatSamples; ++i) {
    // Each line is unique and of equal length: sample 7 sends "ping1007", so an earlier line
    // cannot pass for it.
    const std::string text = "ping" + std::to_string(1000 + i);
    const std::size_t typed = from_caller.bytes().size();
    from_caller.Type(text);
    // The whole text must have echoed before the clock starts, so that the figure covers Enter and
    // delivery but no typing.
    if (!from_caller.WaitFor(text, typed, 5s)) std::exit(1);
    // Marked before Enter is sent; taken later, it could lie past a line that had already arrived.
    const std::size_t from = to_caller.bytes().size();
    const auto enter = bench::Clock::now();
    from_caller.Type("\r");
    if (!to_caller.WaitFor(text, from, 5s)) std::exit(1);
    ms.push_back(bench::MillisSince(enter));
    // Untimed, and a miss is tolerated: these waits let both screens finish the line before the
    // next one is typed.
    from_caller.WaitFor(text + "\r\n", typed, 5s);
    to_caller.WaitFor(text + "\r\n", from, 5s);
    Settle(20);
  }
  return ms;
}

// The same chat between two callers on COM ptys.
std::vector<double> PtyChat() {
  // Repeats SocketChat's steps on ptys, timing the same span from Enter to the text at the other
  // caller, so that the two rows compare.
  bench::LordDirectory lord(2);
  std::vector<std::unique_ptr<e2e::Process>> nodes;
  std::vector<e2e::Process*> all;
  for (int node = 1; node <= 2; ++node) {
    nodes.push_back(lord.Start(node));
    all.push_back(nodes.back().get());
    // Node 1 must be in the bar before node 2 starts.
    if (!nodes.back()->WaitForCaller(bench::LordDirectory::Name(node) + " has entered the bar.",
                                     60s)) {
      std::exit(1);
    }
  }
  e2e::Process& one = *all[0];
  e2e::Process& two = *all[1];
  std::vector<double> ms;
  for (int i = 0; i < kChatSamples; ++i) {
    const std::string text = "ping" + std::to_string(1000 + i);
    const std::size_t typed = one.CallerBytes().size();
    one.TypeRemote(text);
    if (!one.WaitUntil([&] { return one.CallerBytes().find(text, typed) != std::string::npos; },
                       5s)) {
      std::exit(1);
    }
    // Pumped before the mark is taken, so that output already waiting is not left to the timed
    // span.
    bench::PumpAll(all);
    const std::size_t from = two.CallerBytes().size();
    const auto enter = bench::Clock::now();
    one.TypeRemote("\r");
    if (!two.WaitUntil([&] { return two.CallerBytes().find(text, from) != std::string::npos; },
                       5s)) {
      std::exit(1);
    }
    ms.push_back(bench::MillisSince(enter));
    // Four rounds of 5 ms make about the 20 ms pause of the socket chat, with both nodes pumped
    // meanwhile.
    for (int s = 0; s < 4; ++s) {
      bench::PumpAll(all);
      Settle(5);
    }
  }
  return ms;
}

}  // namespace

int main() {
  bench::Table table;
  table.title = "Callers on the socket link (through lordsim serve) and on COM ptys";
  table.heads = {"measure", "samples", "median ms", "p99 ms"};
  {
    // The estimate for 300 echoes and 100 lines is 4 + 3 + 6 = 13 s.
    bench::Stage("socket link: the front, two callers, " + std::to_string(kEchoSamples) +
                     " echoes and " + std::to_string(kChatSamples) + " lines",
                 4 + kEchoSamples * kEchoSeconds + kChatSamples * kChatSeconds);
    // The block ends the callers first and then the front, before the pty nodes start, so the two
    // setups do not share the machine.
    Front front;
    auto ann = front.Call("Ann");
    auto bob = front.Call("Bob");
    Settle(1500);
    table.rows.push_back(Row("key echo, socket caller", SocketEcho(*ann)));
    table.rows.push_back(Row("chat Enter to line, two socket callers", SocketChat(*ann, *bob)));
  }
  bench::Stage("socket link: two callers on COM ptys, " + std::to_string(kChatSamples) + " lines",
               2 + kChatSamples * kChatSeconds);
  table.rows.push_back(Row("chat Enter to line, two pty callers", PtyChat()));
  // Text for the reader: nothing compares the figures with it, and the exit status does not depend
  // on it.
  table.rows.push_back({"target", "", "echo < 1; chat as pty", ""});
  table.Print();
  return 0;
}
