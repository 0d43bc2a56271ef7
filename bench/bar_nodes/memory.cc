// bar_nodes_bench memory: the peak resident size of one node over a session
// of 10,000 lines received and 1,000 typed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bar_nodes/benchmarks.h"
#include "bar_nodes/nodes_support.h"

using namespace std::chrono_literals;

namespace bar_nodes {
namespace {

const int kMemoryRounds = bench::FullOrQuick(100, 5);  // 100 lines received, 10 typed each

}  // namespace

void Memory(const std::vector<int>&) {
  bench::Stage("memory, 2 nodes: " + std::to_string(kMemoryRounds * 100) +
                   " lines received by node 1, " + std::to_string(kMemoryRounds * 10) + " typed",
               StartSeconds(2) + kMemoryRounds * 10 * kPostSeconds * 1.5);
  Bar bar(2);
  e2e::Process& node = bar.Node(1);
  const long start_rss = bench::StatusField(node.pid(), "VmRSS:");
  // 10,000 lines arrive as other nodes post them (written into the node's
  // message file under its lock, 100 at a time), and its caller types 1,000.
  auto receive = [&](int first, int count) {
    const std::string file = bar.path() + "/NACT1.DAT";
    const std::string lock = bar.path() + "/NACT1.DAX";
    for (;;) {
      const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
    std::ofstream out(file, std::ios::app | std::ios::binary);
    for (int i = first; i < first + count; ++i)
      out << "`0[`2Player2`0] `%received line " << i << "\r\n";
    out.close();
    ::unlink(lock.c_str());
    bar.WaitFor(1, "received line " + std::to_string(first + count - 1) + "\r\n", 10s);
  };
  long mid_rss = 0;
  for (int round = 0; round < kMemoryRounds; ++round) {
    receive(round * 100, 100);
    for (int t = 0; t < 10; ++t) {
      const std::string text = "typed" + std::to_string(round * 10 + t);
      // Typed as a caller types, and done once the node shows its own copy:
      // keys typed while it still posts the last line would be dropped.
      if (!TypeText(bar, 1, text)) std::exit(1);
      const std::size_t own_from = bar.Node(1).CallerBytes().size();
      bar.Node(1).TypeRemote("\r");
      bar.WaitFor(1, text + "\r\n", 10s, own_from);
    }
    if (round == kMemoryRounds / 2 - 1) mid_rss = bench::StatusField(node.pid(), "VmRSS:");
  }
  bar.Settle(200);
  const long end_rss = bench::StatusField(node.pid(), "VmRSS:");
  const long peak = bench::StatusField(node.pid(), "VmHWM:");
  bench::Table table;
  table.title = "Memory of one node over " + std::to_string(kMemoryRounds * 100) +
                " lines received and " + std::to_string(kMemoryRounds * 10) + " typed";
  table.heads = {"figure", "KiB", "target", "ratio to target"};
  table.rows.push_back({"resident at the start", std::to_string(start_rss), "", ""});
  table.rows.push_back({"resident half way", std::to_string(mid_rss), "", ""});
  table.rows.push_back({"resident at the end", std::to_string(end_rss), "flat", ""});
  table.rows.push_back(
      {"growth over the second half", std::to_string(end_rss - mid_rss), "~0", ""});
  table.rows.push_back({"peak resident (VmHWM)", std::to_string(peak), "< 8192",
                        bench::Fixed(static_cast<double>(peak) / 8192, 3)});
  table.Print();
}

}  // namespace bar_nodes
