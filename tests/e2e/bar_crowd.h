// A crowd of bar nodes in one LORD directory, for the tests that run many
// QUORBAR processes at once: the directory laid out with lordsim (every node
// with a remote caller and a drop file of its own, the chat files in a data
// directory of their own), each node started the way LORD starts it with its
// caller on a COM1 pty, all nodes pumped together so that none blocks on a
// full pty, and the lines a caller was shown read back as plain text.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {

// Runs lordsim to its end; an empty result means it succeeded.
inline std::string RunLordsim(const std::vector<std::string>& args) {
  RunOptions options;
  options.argv = {LORDSIM_BINARY};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.console_on_pty = false;
  Process program(options);
  const int code = program.WaitForExit(20000ms);
  if (code == 0) return "";
  std::string why = "lordsim";
  for (const std::string& arg : args) why += " " + arg;
  return why + ": exit " + std::to_string(code) + ": " + program.StderrBytes();
}

// A LORD directory whose players 0 .. nodes-1 sit on nodes 1 .. nodes, all in
// the bar, every node with a DOOR.SYS caller on COM1; the chat files lie in
// the subdirectory "chat". A caller whose drop file says RIP (graphics "RIP")
// is not probed for it, which saves each node about 1.5 s of start-up.
class Crowd {
 public:
  explicit Crowd(int nodes, const std::string& graphics = "") : nodes_(nodes) {
    data_ = lord_ / "chat";
    mkdir(data_.c_str(), 0755);
    Must(RunLordsim({"init", lord_.path(), "--nodes", std::to_string(nodes), "--data", data_}));
    for (int node = 1; node <= nodes; ++node) {
      const std::string n = std::to_string(node);
      const std::string drop = lord_ / ("drop" + n);
      mkdir(drop.c_str(), 0755);
      Must(RunLordsim({"visit", lord_.path(), "--node", n, "--record", std::to_string(node - 1),
                       "--name", Name(node)}));
      std::vector<std::string> dropfile = {"dropfile", drop, "--name", "Caller " + n};
      if (!graphics.empty()) dropfile.insert(dropfile.end(), {"--graphics", graphics});
      Must(RunLordsim(dropfile));
      Must(RunLordsim({"remote", lord_.path(), "--node", n, "--drop", drop}));
    }
  }

  static std::string Name(int node) {
    char name[16];
    std::snprintf(name, sizeof name, "Node%02d", node);
    return name;
  }

  const std::string& lord() const { return lord_.path(); }
  const std::string& data() const { return data_; }
  int nodes() const { return nodes_; }
  // False when a lordsim step failed (the reason is in failure()).
  bool ready() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

  // Safe to call from several threads at once: the harness names a new COM1
  // pty with ttyname, whose buffer is shared, so starts take turns.
  std::unique_ptr<Process> Start(int node,
                                 const std::map<std::string, std::string>& env = {}) const {
    static std::mutex starting;
    const std::lock_guard<std::mutex> turn(starting);
    RunOptions options;
    options.argv = {LORDSIM_BINARY,       "run",       lord_.path(),  "--node",
                    std::to_string(node), "--quorbar", QUORBAR_BINARY};
    options.com1_on_pty = true;
    options.env = env;
    return std::make_unique<Process>(options);
  }

 private:
  void Must(const std::string& failure) {
    if (failure_.empty()) failure_ = failure;
  }

  TempDir lord_;
  std::string data_;
  int nodes_;
  std::string failure_;
};

// Reads everything every node has written so far.
inline void PumpAll(const std::vector<Process*>& processes) {
  for (Process* p : processes) p->CallerBytes();
}

// Pumps every node until the predicate holds or the time is up. Between two
// rounds it waits up to a millisecond on one node's output, in turn.
inline bool WaitForAll(const std::vector<Process*>& processes,
                       const std::function<bool()>& predicate, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t turn = 0;
  for (;;) {
    PumpAll(processes);
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!processes.empty())
      processes[turn++ % processes.size()]->WaitUntil([] { return false; }, 1ms);
  }
}

// The lines a caller's terminal was sent, escape sequences removed, split at
// CR LF; read on from where the last call stopped.
class CallerLines {
 public:
  // New complete lines since the last call.
  std::vector<std::string> Take(Process& p) {
    const std::string& bytes = p.CallerBytes();
    std::vector<std::string> lines;
    for (; read_ < bytes.size(); ++read_) {
      const char c = bytes[read_];
      if (escape_ == 1) {
        escape_ = c == '[' ? 2 : 0;
      } else if (escape_ == 2) {
        if (c >= 0x40 && c <= 0x7e) escape_ = 0;
      } else if (c == '\x1b') {
        escape_ = 1;
      } else if (c == '\n' && !partial_.empty() && partial_.back() == '\r') {
        partial_.pop_back();
        lines.push_back(std::move(partial_));
        partial_.clear();
      } else {
        partial_ += c;
      }
    }
    return lines;
  }

 private:
  std::size_t read_ = 0;
  int escape_ = 0;  // 1 after ESC, 2 inside a control sequence
  std::string partial_;
};

}  // namespace e2e
