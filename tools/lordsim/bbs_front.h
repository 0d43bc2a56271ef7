// `lordsim serve`: a BBS of today in front of LORD's directory, for the demo
// and the tests. It listens on a loopback port, speaks telnet with each
// caller, asks the caller's name, seats the caller on a free node with a
// player record, writes door32.sys for the node, and starts QUORBAR on the
// caller's connection as LORD does. When QUORBAR ends the node is free again.
#pragma once

#include <string>
#include <vector>

namespace qb::lordsim {

struct ServeSettings {
  std::string dir;                // LORD's directory
  int port = 2323;                // 0: one the system picks (printed)
  std::string quorbar;            // the program to start
  std::vector<std::string> args;  // after the node number
};

// Serves until SIGINT or SIGTERM, which hang up every running node first.
// Returns the exit code.
int Serve(const ServeSettings& settings);

}  // namespace qb::lordsim
