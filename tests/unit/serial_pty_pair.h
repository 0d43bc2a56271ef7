// A pty pair standing in for a caller on a COM port: the slave is the port's
// device (QUORBAR_COM<n>), the test plays the caller on the master.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/waiting/idle_wait.h"
#include "platform/waiting/signals.h"

class SerialPtyPair {
 public:
  explicit SerialPtyPair(int com) : com_(com) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    slave_path_ = name;
    close(slave);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    setenv(EnvName().c_str(), slave_path_.c_str(), 1);
  }
  ~SerialPtyPair() {
    HangUp();
    unsetenv(EnvName().c_str());
  }
  SerialPtyPair(const SerialPtyPair&) = delete;
  SerialPtyPair& operator=(const SerialPtyPair&) = delete;

  bool ok() const { return !slave_path_.empty(); }
  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // The caller types.
  void Type(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += static_cast<std::size_t>(n);
      else
        pollfd_wait(POLLOUT, 50);
    }
  }

  // What reached the caller: reads until want bytes came or the bound passed.
  std::string Receive(std::size_t want, int bound_ms = 5000) const {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      char buf[512];
      ssize_t n = read(master_, buf, std::min(sizeof buf, want - got.size()));
      if (n > 0)
        got.append(buf, static_cast<std::size_t>(n));
      else
        pollfd_wait(POLLIN, 20);
    }
    return got;
  }

  // The caller hangs up.
  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  std::string EnvName() const { return "QUORBAR_COM" + std::to_string(com_); }
  void pollfd_wait(short events, int ms) const {
    pollfd p{master_, events, 0};
    poll(&p, 1, ms);
  }

  int com_;
  int master_ = -1;
  std::string slave_path_;
};

// Repeats an idle wait until cond holds or the bound passes; the result of
// the last test of cond.
template <typename Cond>
bool WaitFor(Cond cond, int bound_ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return cond();
    platform::IdleWait(5);
  }
  return true;
}

// A hang-up signal is sticky for the whole process (it means the caller is
// gone), so line tests cannot run after another test of the same binary
// raised one; ctest runs each test in a process of its own.
#define SkipAfterHangupSignal()                                            \
  do {                                                                     \
    if (platform::HangupReceived()) GTEST_SKIP() << "hang-up signal seen"; \
  } while (0)
