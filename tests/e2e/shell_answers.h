// The answers the programs give a shell (--version, --help, QUORBAR WHO),
// run as a shell or a BBS menu runs them: standard output and standard
// error on pipes. The checks take the program's path, so that the tests of
// the build tree and those of an installed copy run the same checks.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {

struct Answer {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A tool that does real work (CPack, lintian) gets a longer time limit, as
// on a loaded machine it takes many times its usual seconds.
inline Answer RunForShell(const std::vector<std::string>& argv, const std::string& cwd = {},
                          std::map<std::string, std::string> env = {}, Millis timeout = 10000ms) {
  RunOptions options;
  options.argv = argv;
  options.cwd = cwd;
  options.env = std::move(env);
  options.console_on_pty = false;
  Process program(options);
  Answer answer;
  answer.exit_code = program.WaitForExit(timeout);
  answer.out = program.ConsoleBytes();
  answer.err = program.StderrBytes();
  return answer;
}

// One line: the name, the version from the build, the build in brackets.
inline void ExpectVersionLine(const std::string& binary, const std::string& name) {
  SCOPED_TRACE(binary);
  TempDir cwd;
  const Answer answer = RunForShell({binary, "--version"}, cwd.path());
  EXPECT_EQ(answer.exit_code, 0) << answer.err;
  EXPECT_TRUE(std::regex_match(
      answer.out,
      std::regex(name + " " + QUORBAR_VERSION + R"( \(build ([0-9a-f]+(-dirty)?|unknown)\)\n)")))
      << answer.out;
  EXPECT_EQ(answer.err, "");
  EXPECT_EQ(ListDirectory(cwd.path()), std::vector<std::string>{});
}

inline void Lordsim(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {LORDSIM_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  const Answer answer = RunForShell(argv);
  ASSERT_EQ(answer.exit_code, 0) << answer.err;
}

// A LORD directory of four nodes: Mara (her name in colour codes) on node 1
// and Tobin on node 3 in the bar, Ann online on node 2 but elsewhere in the
// game, and a location file that a crash left for Gorm, who is not online.
// The chat files lie in data, if given.
inline void LayOutTwoInTheBar(const std::string& lord, const std::string& data = {}) {
  if (data.empty()) {
    Lordsim({"init", lord, "--nodes", "4"});
  } else {
    Lordsim({"init", lord, "--nodes", "4", "--data", data});
  }
  Lordsim({"visit", lord, "--node", "1", "--record", "0", "--name", "`%Mara`2"});
  Lordsim({"player", lord, "--record", "2", "--name", "Ann"});
  Lordsim({"online", lord, "--node", "2", "--record", "2"});
  Lordsim({"visit", lord, "--node", "3", "--record", "4", "--name", "Tobin"});
  Lordsim({"player", lord, "--record", "6", "--name", "Gorm"});
  Lordsim({"enter", lord, "--record", "6"});
}
inline const std::string kTwoInTheBar = "Mara (node 1)\nTobin (node 3)\n";

}  // namespace e2e
