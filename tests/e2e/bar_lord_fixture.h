// A LORD directory for end-to-end tests of bar sessions: laid out with
// lordsim, players put online and into the bar with a remote caller each
// (a drop file in a directory of its own), nodes started the way LORD starts
// them with the caller on a COM1 pty.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {

class BarLordTest : public ::testing::Test {
 protected:
  explicit BarLordTest(int nodes) : nodes_(nodes) {}
  void SetUp() override { Lordsim({"init", lord_.path(), "--nodes", std::to_string(nodes_)}); }

  void Lordsim(std::vector<std::string> args) {
    RunOptions options;
    options.argv = {LORDSIM_BINARY};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.console_on_pty = false;
    Process program(options);
    ASSERT_EQ(program.WaitForExit(), 0) << program.StderrBytes();
  }

  // A player online on the node and in the bar, with a remote caller whose
  // drop file lies in a directory of its own.
  void Visit(const std::string& node, int record, const std::string& name, bool clean = false) {
    const std::string drop = lord_ / ("drop" + node);
    Lordsim({"visit", lord_.path(), "--node", node, "--record", std::to_string(record), "--name",
             name});
    if (clean)
      Lordsim(
          {"online", lord_.path(), "--node", node, "--record", std::to_string(record), "--clean"});
    ASSERT_TRUE(mkdir(drop.c_str(), 0755) == 0 || errno == EEXIST) << drop;
    Lordsim({"dropfile", drop, "--name", "Caller " + node});
    Lordsim({"remote", lord_.path(), "--node", node, "--drop", drop});
  }

  std::unique_ptr<Process> Start(const std::string& node, bool real_pauses = false) {
    RunOptions options;
    options.real_pauses = real_pauses;
    options.argv = {LORDSIM_BINARY, "run",       lord_.path(),  "--node",
                    node,           "--quorbar", QUORBAR_BINARY};
    options.com1_on_pty = true;
    return std::make_unique<Process>(options);
  }

  // Started and through the entry display, its own arrival shown (so it now
  // waits for the caller's next line).
  std::unique_ptr<Process> Enter(const std::string& node, const std::string& name,
                                 bool real_pauses = false) {
    std::unique_ptr<Process> p = Start(node, real_pauses);
    EXPECT_TRUE(p->WaitForCaller(name + " has entered the bar.", 20000ms)) << p->Caller().Text();
    return p;
  }

  // Types a line as a caller does after reading the screen: the node drops
  // keys typed while it is still busy with the last command (before it waits
  // for the next line), so the first key is typed until its echo shows that
  // the node reads the line, and the rest follows.
  static void TypeLine(Process& node, const std::string& line) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::size_t from = node.CallerBytes().size();
      node.TypeRemote(line.substr(0, 1));
      if (node.WaitUntil(
              [&] { return node.CallerBytes().find(line[0], from) != std::string::npos; },
              1000ms)) {
        break;
      }
    }
    node.TypeRemote(line.substr(1) + "\r");
  }

  TempDir lord_;

 private:
  int nodes_;
};

}  // namespace e2e
