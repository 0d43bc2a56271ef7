// A door waiting for a key: what it costs while nobody types, whether the
// sysop's status clock still moves every second, and how fast a byte from the
// caller comes back as its echo. One door (door_probe, the terminal layer
// alone) waits in a line read with its caller on a pty.
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "bench_support.h"

using namespace std::chrono_literals;

namespace {

const double kIdleSeconds = bench::FullOrQuick(10.0, 2.0);
const int kEchoSamples = bench::FullOrQuick(200, 50);
constexpr double kEchoSeconds = 0.03;  // one echo, its erasure and the pause after

std::string ClockText(e2e::Process& door) {
  std::string row = door.Console().Row(25);
  return row.size() >= 74 ? row.substr(73) : std::string();
}

}  // namespace

int main() {
  e2e::RunOptions options;
  options.argv = {PROGRAM_door_probe, "--status", "--minutes", "30"};
  options.com1_on_pty = true;
  e2e::Process door(options);
  if (!door.WaitForCallerBytes("READY\r\n> ", 10s)) {
    std::fprintf(stderr, "door did not start\n%s", door.StderrBytes().c_str());
    return 1;
  }

  // Idle: CPU over the window, the clock sampled every 50 ms.
  bench::Stage(
      "door idle: a door waiting in a line read for " + bench::Fixed(kIdleSeconds, 0) + " s",
      kIdleSeconds);
  const double cpu_before = bench::CpuSeconds(door.pid());
  const auto start = bench::Clock::now();
  std::set<std::string> clock_values;
  std::string last_clock = ClockText(door);
  double longest_still = 0;
  auto last_change = start;
  while (bench::MillisSince(start) < kIdleSeconds * 1000) {
    door.WaitUntil([] { return false; }, 50ms);
    std::string now = ClockText(door);
    if (now != last_clock) {
      longest_still = std::max(longest_still, bench::MillisSince(last_change));
      last_change = bench::Clock::now();
      last_clock = now;
    }
    clock_values.insert(now);
  }
  const double elapsed = bench::MillisSince(start) / 1000;
  const double cpu = bench::CpuSeconds(door.pid()) - cpu_before;

  // Echo: one byte from the caller, timed until it comes back; a backspace
  // then takes it out of the line again.
  std::vector<double> echo_ms;
  bench::Stage("door idle: " + std::to_string(kEchoSamples) + " echoes of a caller byte",
               kEchoSamples * kEchoSeconds);
  for (int i = 0; i < kEchoSamples; ++i) {
    const std::size_t before = door.CallerBytes().size();
    const auto sent = bench::Clock::now();
    door.TypeRemote("x");
    if (!door.WaitUntil([&] { return door.CallerBytes().find('x', before) != std::string::npos; },
                        2s)) {
      std::fprintf(stderr, "no echo\n");
      return 1;
    }
    echo_ms.push_back(bench::MillisSince(sent));
    door.TypeRemote("\b");
    door.WaitForCallerBytes("\b \b", 2s);
    std::this_thread::sleep_for(20ms);  // let the door go back to idle
  }

  bench::Table table;
  table.title = "A door waiting in a line read (door_probe, caller on a pty)";
  table.heads = {"figure", "measured", "target", "ratio to target"};
  const double cpu_percent = 100.0 * cpu / elapsed;
  table.rows.push_back({"CPU while idle, % of one core (" + bench::Fixed(elapsed, 1) + " s)",
                        bench::Fixed(cpu_percent, 3), "<= 0.05",
                        bench::Fixed(cpu_percent / 0.05, 3)});
  table.rows.push_back({"status clock: distinct values seen", std::to_string(clock_values.size()),
                        ">= " + std::to_string(static_cast<int>(kIdleSeconds) - 1), ""});
  table.rows.push_back({"status clock: longest time unchanged, ms", bench::Fixed(longest_still, 0),
                        "<= 1100", bench::Fixed(longest_still / 1100, 2)});
  const double median = bench::Percentile(echo_ms, 0.5), p99 = bench::Percentile(echo_ms, 0.99);
  table.rows.push_back({"echo of a caller byte, median ms", bench::Fixed(median, 2), "< 5",
                        bench::Fixed(median / 5, 3)});
  table.rows.push_back({"echo of a caller byte, 99th percentile ms", bench::Fixed(p99, 2), "< 5",
                        bench::Fixed(p99 / 5, 3)});
  table.Print();
  return 0;
}
