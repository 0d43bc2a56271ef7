#include "bench_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bench {

long StatusField(int pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string name(field);
  std::string line;
  while (std::getline(in, line)) {
    // The match is at the start of the line, so the name needs its colon to be exact. atol skips
    // the blanks after it and stops at the unit: "VmRSS:   1234 kB" gives 1234.
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + name.size());
  }
  return 0;
}

std::vector<int> ProcessesWhoseCommandHas(const std::string& text) {
  std::vector<int> pids;
  std::error_code error;
  // With the error code, a /proc that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline");
    // The kernel separates the arguments with NUL bytes, not blanks, so text has to lie within one
    // argument to be found. A process that has ended since the listing reads as empty.
    std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (command.find(text) != std::string::npos) pids.push_back(std::atoi(name.c_str()));
  }
  return pids;
}

std::vector<int> ChildrenOf(int parent) {
  std::vector<int> pids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends between the listing and this read yields 0, which no real parent has as
    // its pid.
    if (StatusField(std::atoi(name.c_str()), "PPid:") == parent)
      pids.push_back(std::atoi(name.c_str()));
  }
  return pids;
}

bool Lordsim(const std::vector<std::string>& args) {
  e2e::RunOptions options;
  options.argv = {LORDSIM_BINARY};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.console_on_pty = false;
  e2e::Process program(options);
  return program.WaitForExit() == 0;
}

LordDirectory::LordDirectory(int nodes, bool ram_drive) {
  if (ram_drive) {
    // mkdtemp writes the final name over the X's, so this must be a writable array. If it fails,
    // data_ stays empty and the set-up goes on as without a RAM drive.
    char pattern[] = "/dev/shm/qb-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) data_ = pattern;
  }
  if (data_.empty()) {
    Lordsim({"init", path(), "--nodes", std::to_string(nodes)});
  } else {
    Lordsim({"init", path(), "--nodes", std::to_string(nodes), "--data", data_});
  }
  // Nodes count from 1 and player records from 0: node 2 gets record 1, the name Player2 and the
  // directory drop2. The directory is made before dropfile is pointed at it, and remote comes
  // last.
  for (int node = 1; node <= nodes; ++node) {
    const std::string n = std::to_string(node);
    const std::string drop = path() + "/drop" + n;
    mkdir(drop.c_str(), 0755);
    Lordsim(
        {"visit", path(), "--node", n, "--record", std::to_string(node - 1), "--name", Name(node)});
    Lordsim({"dropfile", drop, "--name", "Caller " + n});
    Lordsim({"remote", path(), "--node", n, "--drop", drop});
  }
}

LordDirectory::~LordDirectory() {
  // Only the directory made on /dev/shm needs removing here; the LORD directory belongs to dir_,
  // which is destroyed after this body.
  if (!data_.empty()) std::filesystem::remove_all(data_);
}

std::unique_ptr<e2e::Process> LordDirectory::Start(int node, const std::string& lord_path) const {
  e2e::RunOptions options;
  options.argv = {LORDSIM_BINARY,
                  "run",
                  lord_path.empty() ? path() : lord_path,
                  "--node",
                  std::to_string(node),
                  "--quorbar",
                  QUORBAR_BINARY};
  options.com1_on_pty = true;
  return std::make_unique<e2e::Process>(options);
}

void PumpAll(const std::vector<e2e::Process*>& processes) {
  for (e2e::Process* p : processes) p->WaitUntil([] { return true; }, std::chrono::milliseconds(0));
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::lround(fraction * static_cast<double>(values.size() - 1)));
  return values[std::min(index, values.size() - 1)];
}

void Table::Print() const {
  // The heads fix the number of columns: cells beyond them are neither measured nor printed, and a
  // short row is filled up with blanks.
  std::vector<std::size_t> widths(heads.size(), 0);
  for (std::size_t c = 0; c < heads.size(); ++c) widths[c] = heads[c].size();
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], row[c].size());
  std::printf("\n%s\n", title.c_str());
  auto print_row = [&](const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < widths.size(); ++c) {
      std::printf("%s%-*s", c ? " | " : "", static_cast<int>(widths[c]),
                  c < cells.size() ? cells[c].c_str() : "");
    }
    std::printf("\n");
  };
  print_row(heads);
  std::string rule;
  // "-+-" is as wide as " | ", so each plus sign falls under a column bar.
  for (std::size_t c = 0; c < widths.size(); ++c)
    rule += (c ? "-+-" : "") + std::string(widths[c], '-');
  std::printf("%s\n", rule.c_str());
  for (const auto& row : rows) print_row(row);
  std::fflush(stdout);
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Quick() {
  // The environment is read once, at the first call. Unset, empty and "0" mean the full form; any
  // other value, even "no", means the quick one.
  static const bool quick = [] {
    const char* value = std::getenv("BENCH_QUICK");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
  }();
  return quick;
}

void Stage(const std::string& what, double expected_seconds) {
  // Standard error keeps these notes out of a table redirected from standard output.
  std::fprintf(stderr, "%s (about %s s)\n", what.c_str(), Fixed(expected_seconds, 0).c_str());
  std::fflush(stderr);
}

}  // namespace bench
