// bar_nodes_bench network [NODES]: the figures of scale for nodes each on a
// sshfs mount of one directory (default 3).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bar_nodes/benchmarks.h"
#include "bar_nodes/nodes_support.h"

using namespace std::chrono_literals;

namespace bar_nodes {
namespace {

// Three mounts of one directory over sshfs with its caches off, as three
// machines sharing the board's directory over a network file system. The
// sftp server runs directly, so no ssh daemon is needed.
class NetworkMounts {
 public:
  NetworkMounts(const std::string& shared, int count) {
    script_ = dir_ / "sftp";
    // sshfs runs this script where it would run ssh. The script ignores the arguments it is given
    // and execs the server, so the "localhost" in the mount source is never connected to.
    e2e::WriteFile(script_, "#!/bin/sh\nexec /usr/lib/openssh/sftp-server\n");
    ::chmod(script_.c_str(), 0755);
    for (int i = 1; i <= count; ++i) {
      const std::string mount = dir_ / ("machine" + std::to_string(i));
      ::mkdir(mount.c_str(), 0755);
      e2e::RunOptions options;
      // With the entry, attribute and directory caches off, a node's look at a file goes through
      // to the server; cached answers could hide a new line and flatter both the latency and the
      // idle cost.
      options.argv = {"/usr/bin/sshfs",
                      "-o",
                      "ssh_command=" + script_,
                      "-o",
                      "dir_cache=no,entry_timeout=0,attr_timeout=0,negative_timeout=0",
                      "localhost:" + shared,
                      mount};
      options.console_on_pty = false;
      e2e::Process sshfs(options);
      // sshfs goes to the background once the mount is up, so its exit with status 0 means the
      // directory can be used.
      if (sshfs.WaitForExit() != 0) {
        std::fprintf(stderr, "sshfs did not mount: %s\n", sshfs.StderrBytes().c_str());
        std::exit(1);
      }
      // Recorded only after a successful mount, so the destructor unmounts nothing that was never
      // mounted.
      mounts_.push_back(mount);
    }
  }
  // Runs before the members are destroyed, so the mounts are detached while dir_, which holds
  // their mount points, still exists. The lazy option -z detaches a mount even if something still
  // has it open.
  ~NetworkMounts() {
    for (const std::string& mount : mounts_) {
      e2e::RunOptions options;
      options.argv = {"/usr/bin/fusermount3", "-u", "-z", mount};
      options.console_on_pty = false;
      e2e::Process unmount(options);
      unmount.WaitForExit();
    }
  }
  const std::string& Mount(int i) const { return mounts_[static_cast<std::size_t>(i - 1)]; }
  // The sshfs processes and their sftp servers: where the work of a poll on
  // a network file system shows.
  std::vector<int> Servers() const {
    std::vector<int> pids;
    for (const std::string& mount : mounts_) {
      // The process that the constructor started has exited by now, so the one serving the mount
      // is found by the mount path on its command line.
      for (int sshfs : bench::ProcessesWhoseCommandHas(mount)) {
        pids.push_back(sshfs);
        for (int child : bench::ChildrenOf(sshfs)) pids.push_back(child);
      }
    }
    return pids;
  }

 private:
  e2e::TempDir dir_;
  std::string script_;
  std::vector<std::string> mounts_;
};

}  // namespace

// The same figures for three nodes, each on a mount of its own.
void Network(const std::vector<int>& counts) {
  const int nodes = counts.front();
  // Without fuse access or sshfs the benchmark prints a notice and returns normally, so a machine
  // that lacks them does not count as a failure.
  if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::access("/usr/bin/sshfs", X_OK) != 0) {
    std::printf("\nNetwork file system: skipped, sshfs or /dev/fuse is not available here\n");
    return;
  }
  bench::Stage("network, " + Nodes(nodes) + ": mounting and starting the nodes",
               2 + StartSeconds(nodes));
  // The order of these three matters: they are destroyed in reverse, so the bar goes before the
  // mounts its nodes work through, and the mounts before the directory they show. The bar also
  // keeps a reference to lord.
  bench::LordDirectory lord(nodes);
  NetworkMounts mounts(lord.path(), nodes);
  Bar bar(lord, nodes, [&](int node) { return mounts.Mount(node); });
  bench::Stage("network, " + Nodes(nodes) + ": idle for " + bench::Fixed(kIdleSeconds, 0) +
                   " s, then " + std::to_string(kLatencySamples) + " posts",
               kIdleSeconds + 3 * PostsSeconds(nodes, kLatencySamples));
  const std::vector<int> servers = mounts.Servers();
  double servers_before = 0;
  // CPU seconds are running totals, so the servers are read before and after the idle period and
  // the difference is taken.
  for (int pid : servers) servers_before += bench::CpuSeconds(pid);
  const auto idle_start = bench::Clock::now();
  // This call is also the servers' idle period: it returns only after kIdleSeconds of pumping the
  // callers.
  const double idle = IdleCpuPercent(bar, kIdleSeconds);
  double servers_after = 0;
  for (int pid : servers) servers_after += bench::CpuSeconds(pid);
  // Percent of one core for all servers together: 0.05 CPU seconds over 10 s is 0.5.
  const double servers_idle =
      100.0 * (servers_after - servers_before) / (bench::MillisSince(idle_start) / 1000);
  const long rss = SumOfStatus(bar.all(), "VmRSS:") / nodes;
  const std::vector<int> observed = Observed(nodes);
  const Posts posts = PostFromFirst(bar, observed, kLatencySamples, 10s);
  bench::Table table;
  table.title = "Network file system: " + std::to_string(nodes) +
                " nodes, each on its own sshfs mount of the directory (caches off)";
  table.heads = {"node",
                 "median ms",
                 "p99 ms",
                 "lines lost",
                 "wake-ups/post",
                 "idle CPU % nodes",
                 "idle CPU % sshfs+sftp",
                 "RSS KiB/node",
                 "target median"};
  for (std::size_t k = 0; k < observed.size(); ++k) {
    // Figures that belong to the whole bar appear on the first row only; the latencies differ by
    // row. Three nodes give two rows, for nodes 2 and 3.
    const bool first = k == 0;
    table.rows.push_back(
        {std::to_string(observed[k]), bench::Fixed(bench::Percentile(posts.latency[k], 0.5), 2),
         bench::Fixed(bench::Percentile(posts.latency[k], 0.99), 2),
         first ? std::to_string(posts.lost) : "",
         first ? bench::Fixed(posts.wakeups_per_post, 1) : "", first ? bench::Fixed(idle, 3) : "",
         first ? bench::Fixed(servers_idle, 3) : "", first ? std::to_string(rss) : "", "<= 30"});
  }
  table.Print();
}

}  // namespace bar_nodes
