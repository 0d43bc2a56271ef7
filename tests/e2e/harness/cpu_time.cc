// CPU time of a running process, read from /proc.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/harness/harness.h"

namespace e2e {

double CpuSeconds(int pid) {
  // The first field of each thread's schedstat: nanoseconds on a CPU.
  {
    std::error_code error;
    unsigned long long sum = 0;
    bool any = false;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      unsigned long long ns = 0;
      if (schedstat >> ns) {
        sum += ns;
        any = true;
      }
    }
    if (any) return static_cast<double>(sum) / 1e9;
  }
  // Field 14 and 15 of /proc/<pid>/stat: user and system time in clock ticks.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace e2e
