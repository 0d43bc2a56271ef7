// Callers on loopback sockets for the end-to-end tests of the BBS front
// (`lordsim serve`) and the socket links: the front itself on a port the
// system picks, and a caller on a raw socket who speaks telnet (or not) by
// hand.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {

// Bytes from their codes, for telnet commands.
inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
inline constexpr int kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kSb = 250,
                     kSe = 240;
inline constexpr int kBinary = 0, kEcho = 1, kSga = 3, kTerminalType = 24, kNaws = 31;

inline int Count(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++count;
  return count;
}

// lordsim with the arguments; fails with its log when it does not end with 0.
inline ::testing::AssertionResult Lordsim(const std::vector<std::string>& args) {
  RunOptions options;
  options.argv = {LORDSIM_BINARY};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.console_on_pty = false;
  Process program(options);
  const int code = program.WaitForExit();
  if (code == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "lordsim ended with " << code << ": " << program.StderrBytes();
}

// The front on a port the system picks, with `door` as the program it starts
// for each caller; stopped at the end as a sysop stops it.
class Front {
 public:
  Front(const std::string& dir, const std::string& door) {
    RunOptions options;
    options.argv = {LORDSIM_BINARY, "serve", dir, "--port", "0", "--quorbar", door};
    options.console_on_pty = false;
    process_ = std::make_unique<Process>(options);
    const std::string marker = "listening on 127.0.0.1:";
    process_->WaitUntil([&] { return process_->StderrBytes().find(marker) != std::string::npos; });
    const std::string& log = process_->StderrBytes();
    if (std::size_t at = log.find(marker); at != std::string::npos)
      port_ = std::atoi(log.c_str() + at + marker.size());
  }
  ~Front() {
    process_->Signal(SIGTERM);
    process_->WaitForExit();
  }
  Process& process() { return *process_; }
  int port() const { return port_; }
  // Waits until the front's log holds needle `times` times.
  bool WaitForLog(const std::string& needle, int times = 1, Millis bound = 15000ms) {
    return process_->WaitUntil([&] { return Count(process_->StderrBytes(), needle) >= times; },
                               bound);
  }

 private:
  std::unique_ptr<Process> process_;
  int port_ = 0;
};

// A caller on a raw socket: the test speaks telnet (or not) by hand.
class RawCaller {
 public:
  // receive_buffer: a small socket buffer for a caller who will stop reading.
  explicit RawCaller(int port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Close();
  }
  // A connection the test accepted.
  explicit RawCaller(int fd, bool) : fd_(fd) {}
  RawCaller(const RawCaller&) = delete;
  RawCaller& operator=(const RawCaller&) = delete;
  ~RawCaller() { Close(); }

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Type(const std::string& bytes) const {
    (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Types a line as a caller does who reads the screen: the first key again
  // until its echo shows (the bar drops keys typed while it is busy), then
  // the rest, piece by piece.
  void TypeLine(const std::vector<std::string>& pieces) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::size_t from = got_.size();
      Type(pieces[0].substr(0, 1));
      if (WaitFor(pieces[0].substr(0, 1), from, 1000)) break;
    }
    Type(pieces[0].substr(1));
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      std::this_thread::sleep_for(50ms);
      Type(pieces[i]);
    }
  }
  // Everything received so far.
  const std::string& got() const { return got_; }
  // True once needle is among what came from `from` on.
  bool WaitFor(const std::string& needle, std::size_t from = 0, int bound_ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (got_.find(needle, from) == std::string::npos) {
      if (closed_ || std::chrono::steady_clock::now() >= end) return false;
      Pump(50);
    }
    return true;
  }
  bool WaitForClose(int bound_ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (!closed_ && std::chrono::steady_clock::now() < end) Pump(50);
    return closed_;
  }
  // A telnet caller who agrees to the offers, gives the name and is in the bar.
  bool Enter(const std::string& name) {
    if (!WaitFor("What is your name? ")) return false;
    Type(B({kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kWont, kNaws}) + name + "\r\n");
    return WaitFor(name + " has entered the bar.", 0, 30000);
  }
  // Closes with a reset (RST) instead of an orderly end.
  void Reset() {
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  void Pump(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[8192];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0)
      closed_ = true;
    else
      got_.append(buf, static_cast<std::size_t>(n));
  }
  int fd_ = -1;
  bool closed_ = false;
  std::string got_;
};

}  // namespace e2e
