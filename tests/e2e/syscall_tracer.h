// strace attached to one running node, changing what some of its system
// calls do (strace's -e inject= rules: a delay, an error) and logging the
// calls it traces: real faults at exact points of a node's work. Where a
// node cannot be traced here (no ptrace allowed), Attached() says why and
// the tests skip.
#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {

class SyscallTracer {
 public:
  // options: strace's own, e.g. {"-P", path, "-e", "trace=openat", "-e",
  // "inject=openat:delay_exit=300000"}; the calls it traces go to log.
  SyscallTracer(const Process& node, const std::vector<std::string>& options,
                const std::string& log)
      : node_(node), log_(log) {
    RunOptions trace;
    trace.argv = {"/usr/bin/strace", "-qq", "-p", std::to_string(node.pid())};
    trace.argv.insert(trace.argv.end(), options.begin(), options.end());
    trace.argv.insert(trace.argv.end(), {"-o", log_});
    trace.console_on_pty = false;
    tracer_ = std::make_unique<Process>(trace);
  }
  ~SyscallTracer() { Stop(); }

  // Whether the tracer holds the node (waited for a while, pumping all); if
  // not, why.
  std::string Attached(const std::vector<Process*>& all) {
    const auto traced = [&] {
      const std::string status = ReadFile("/proc/" + std::to_string(node_.pid()) + "/status");
      const std::size_t at = status.find("TracerPid:");
      return at != std::string::npos && std::atoi(status.c_str() + at + 10) != 0;
    };
    if (WaitForAll(
            all, [&] { return traced() || tracer_->WaitForExit(0ms) >= 0; }, 5000ms) &&
        traced())
      return "";
    return "cannot trace a node here: " + tracer_->StderrBytes();
  }

  // Detaches and hands back the log of the calls it saw.
  std::string Stop() {
    if (stopped_) return "";
    stopped_ = true;
    tracer_->Signal(SIGTERM);
    tracer_->WaitForExit(5000ms);
    const std::string calls = ReadFile(log_);
    std::remove(log_.c_str());
    return calls;
  }

 private:
  const Process& node_;
  std::string log_;
  std::unique_ptr<Process> tracer_;
  bool stopped_ = false;
};

}  // namespace e2e
