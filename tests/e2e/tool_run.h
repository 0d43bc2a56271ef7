// Runs a command-line tool to its end for a test fixture (openssl,
// mosquitto_passwd, mosquitto_pub), its output on pipes.
#pragma once

#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {

struct ToolResult {
  int code = -1;       // the exit code, -1 when it did not end in time
  std::string output;  // standard output and standard error, in that order
};

inline ToolResult RunTool(const std::vector<std::string>& argv, const std::string& cwd = "",
                          Millis bound = 30000ms) {
  RunOptions options;
  options.argv = argv;
  options.cwd = cwd;
  options.console_on_pty = false;
  Process tool(options);
  ToolResult result;
  result.code = tool.WaitForExit(bound);
  result.output = tool.ConsoleBytes() + tool.StderrBytes();
  return result;
}

}  // namespace e2e
