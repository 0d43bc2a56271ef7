// Shared pieces of the benchmarks: CPU time of a running program, a LORD
// directory with remote callers, percentiles and the printed table.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace bench {

using e2e::CpuSeconds;

// A number field of /proc/<pid>/status ("VmRSS:", "voluntary_ctxt_switches:"),
// 0 when it is not there.
long StatusField(int pid, const char* field);

// The processes whose command line contains text, and a process's children.
std::vector<int> ProcessesWhoseCommandHas(const std::string& text);
std::vector<int> ChildrenOf(int parent);

// Runs lordsim with the arguments; false when it fails.
bool Lordsim(const std::vector<std::string>& args);

// A LORD directory with `nodes` players in the bar, node n seating player
// n - 1, each with a remote caller whose drop file lies in a directory of its
// own. With ram_drive the chat files go to a directory on /dev/shm, as a
// sysop who answers the RAM-drive question with yes has it.
class LordDirectory {
 public:
  explicit LordDirectory(int nodes, bool ram_drive = false);
  ~LordDirectory();
  const std::string& path() const { return dir_.path(); }
  // Where the message files lie (the LORD directory itself without a RAM drive).
  const std::string& data_path() const { return data_.empty() ? dir_.path() : data_; }
  // Starts the node's QUORBAR with its COM1 on a pty, in the LORD directory
  // as seen through lord_path when one is given (a network mount of it).
  std::unique_ptr<e2e::Process> Start(int node, const std::string& lord_path = "") const;
  static std::string Name(int node) { return "Player" + std::to_string(node); }

 private:
  e2e::TempDir dir_;
  std::string data_;
};

// Pumps every process once, so that none of them blocks on a full pty.
void PumpAll(const std::vector<e2e::Process*>& processes);

double Percentile(std::vector<double> values, double fraction);

// One table: a title, column heads and rows of cells.
struct Table {
  std::string title;
  std::vector<std::string> heads;
  std::vector<std::vector<std::string>> rows;
  void Print() const;
};

std::string Fixed(double value, int decimals);

using Clock = std::chrono::steady_clock;
double MillisSince(Clock::time_point start);

// The quick form (BENCH_QUICK=1 in the environment; make bench QUICK=1):
// every table with fewer nodes and samples, for a look before a change
// lands. Its figures are rougher than the full form's.
bool Quick();
// The full form's count or length, or the quick form's.
template <typename T>
T FullOrQuick(T full, T quick) {
  return Quick() ? quick : full;
}

// Says on standard error which stage a benchmark is entering, and about how
// long it takes on a machine like the one its figures were taken on.
void Stage(const std::string& what, double expected_seconds);

}  // namespace bench
