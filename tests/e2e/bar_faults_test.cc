// One whole bar session with a file operation made to fail, for every file
// operation the session does. The node under test enters with a second node
// already in the bar, chats, acts, lists, whispers and quits; the file layer
// fails its Nth operation with one DOS code. Each session must end as a bar
// session ends: 0 (the normal end, the problem screen or a door start-up
// message), or the run-time error with its entry in QUORBAR.ERR and, on the
// console, the name of the file whose operation failed. Never a hang, never
// a signal, never a changed QUORBAR.dat, never a temporary file left behind. Each walk is cut into
// slices (every Kth operation), one test case each, so that ctest runs them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <regex>
#include <thread>

#include "e2e/bar_crowd.h"

namespace e2e {
namespace {

// How one session ended.
struct Outcome {
  std::string kind;          // the end, as counted in the table
  std::string fault;         // empty when the end is one the bar defines
  long long operations = 0;  // file operations the node counted
};

int RowOf(Screen& screen, const std::string& needle) {
  for (int row = screen.rows(); row >= 1; --row) {
    if (screen.Row(row).find(needle) != std::string::npos) return row;
  }
  return 0;
}

std::vector<std::string> SplitCrLf(std::string text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; (at = text.find("\r\n")) != std::string::npos;) {
    lines.push_back(text.substr(0, at));
    text.erase(0, at + 2);
  }
  if (!text.empty()) lines.push_back(text);
  return lines;
}

std::string ErrorTextOf(int code) {
  switch (code) {
    case 2:
      return "DOS ERROR      :File not found";
    case 3:
      return "DOS ERROR      :Path not found";
    case 5:
      return "DOS ERROR      :File access denied";
    case 100:
      return "I/O ERROR      :Disk read error, read past eof on Typed File";
    case 101:
      return "I/O ERROR      :Disk write error";
    case 103:
      return "I/O ERROR      :File not open";
    default:
      return "";
  }
}

// The file a run-time error's display names ("File: " and the DOS name, a
// line that may wrap onto the next row), or empty when it names none.
std::string ShownFile(Screen& screen) {
  const std::string lead = "File: ";
  for (int row = screen.rows(); row >= 1; --row) {
    std::string line = screen.Row(row);
    if (!line.starts_with(lead)) continue;
    if (!line.ends_with(" ")) line += screen.Row(row + 1);
    line.erase(line.find_last_not_of(' ') + 1);
    return line.substr(lead.size());
  }
  return "";
}

// The files a rewrite puts beside its target until it renames them over it
// (".NAME.XXXXXX"), anywhere under the directory.
std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    // Node 2's doorbell is no temporary file: node 2 is still in the bar.
    if (name.starts_with(".") && name != ".NACT2.DAT.bell") {
      found.push_back(entry.path().lexically_relative(dir).string());
    }
  }
  return found;
}

// Node 2 (Node02) is in the bar; node 1 (Node01) runs the scripted session
// with the file fault armed (fail_at 0: none).
Outcome RunSession(long long fail_at, int code) {
  Outcome outcome;
  Crowd crowd(2, "RIP");
  if (!crowd.ready()) return {"set-up failed", crowd.failure()};
  const std::string config = ReadFile(crowd.lord() + "/QUORBAR.dat");
  auto two = crowd.Start(2);
  if (!two->WaitForCaller("Node02 has entered the bar.", 20000ms))
    return {"set-up failed", "node 2 did not enter"};

  const std::string count_file = crowd.lord() + "/ops.count";
  std::map<std::string, std::string> env = {{"QUORBAR_COUNT_FILE_OPS", count_file}};
  if (fail_at > 0)
    env["QUORBAR_FAIL_FILE_OP"] = std::to_string(fail_at) + ":" + std::to_string(code);
  auto one = crowd.Start(1, env);
  Screen& caller = one->Caller();

  // A node control file whose reading failed leaves the door with its
  // default, a local logon: the sysop answers it with Enter, and the rest of
  // the session is played at the local keyboard.
  bool local_logon = false;
  one->WaitUntil(
      [&] {
        local_logon = one->Console().Contains("Please enter your name below");
        return local_logon || caller.Contains("Node01 has entered the bar.");
      },
      4000ms);
  if (local_logon) one->TypeLocal("\r");
  Screen& screen = local_logon ? one->Console() : caller;
  auto type = [&](const std::string& keys) {
    local_logon ? one->TypeLocal(keys) : one->TypeRemote(keys);
  };
  auto seen = [&](const std::string& text, std::size_t from) {
    return (local_logon ? one->ConsoleBytes() : one->CallerBytes()).find(text, from) !=
           std::string::npos;
  };

  // Each step types its line and waits for what it shows, or for the end of
  // the program. Keys typed while the node still finishes the last command
  // are dropped by design: a line that is not echoed is typed again. A step
  // whose output a failure swallowed does not hold up the next.
  std::string not_shown;  // the steps whose output never came
  auto step = [&](const std::string& keys, const std::function<bool()>& shown) {
    const std::string echo = keys.empty() ? "" : keys.substr(0, keys.size() - 1);
    for (int attempt = 0; attempt < 3 && !keys.empty(); ++attempt) {
      const std::size_t from = (local_logon ? one->ConsoleBytes() : one->CallerBytes()).size();
      type(keys);
      if (one->WaitUntil([&] { return seen(echo, from); }, 1000ms)) break;
    }
    if (!one->WaitUntil(shown, 4000ms)) not_shown += not_shown.empty() ? echo : ", " + echo;
  };
  auto shows = [&](const std::string& text) { return [&, text] { return screen.Contains(text); }; };
  if (local_logon) step("", shows("Node01 has entered the bar."));
  step("hello there\r", shows("[Node01] hello there"));
  step("%ACT waves\r", shows("Node01 waves"));
  step("%LIST\r", [&] {
    const int heading = RowOf(screen, "People in the Bar");
    return heading > 0 && screen.Row(heading + 3) == "  -=-=-=-=-=-=-=-=-=-";
  });
  step("%WHIS Node02 psst\r", shows("[Node01 Whispering]:  psst"));
  step("%QUIT\r", shows("<MORE>"));
  type(" ");
  const int exit_code = one->WaitForExit(10000ms);
  // The count, then the file of the operation made to fail.
  const std::string counted = ReadFile(count_file);
  outcome.operations = std::atoll(counted.c_str());
  const std::size_t newline = counted.find('\n');
  std::string failed_file = newline == std::string::npos ? "" : counted.substr(newline + 1);
  if (failed_file.ends_with("\n")) failed_file.pop_back();

  const std::string log =
      Exists(crowd.lord() + "/QUORBAR.ERR") ? ReadFile(crowd.lord() + "/QUORBAR.ERR") : "";
  if (ReadFile(crowd.lord() + "/QUORBAR.dat") != config) outcome.fault += " QUORBAR.dat changed;";
  for (const std::string& left : TemporaryFiles(crowd.lord()))
    outcome.fault += " temporary file left: " + left + ";";
  if (two->WaitForExit(0ms) != -1) outcome.fault += " node 2 ended;";

  if (exit_code < 0) {
    outcome.kind = "hang";
    outcome.fault += " still running after the script";
  } else if (exit_code >= 128) {
    outcome.kind = "signal " + std::to_string(exit_code - 128);
    outcome.fault += " killed by a signal";
  } else if (exit_code == 0) {
    Screen& console = one->Console();
    if (console.Contains("PROBLEM!!"))
      outcome.kind = "0, problem screen";
    else if (console.Contains("ERROR: "))
      outcome.kind = "0, door start-up message";
    else if (not_shown.empty())
      outcome.kind = "0, normal end";
    else
      outcome.kind = "0, normal end, not shown: " + not_shown;
    if (local_logon) outcome.kind = "local logon, " + outcome.kind;
    if (!log.empty()) outcome.fault += " QUORBAR.ERR written on an ordinary end;";
  } else {
    outcome.kind = std::string(local_logon ? "local logon, " : "") + "run-time error " +
                   std::to_string(exit_code);
    // The entry this end appended (the session starts without a log).
    const std::vector<std::string> lines = SplitCrLf(log);
    const std::regex entry_date("Date : [0-9]{1,2}/[0-9]{1,2}/[0-9]{4}");
    if (lines.size() != 10 || lines[0] != " " ||
        lines[1] != "Error Log Generated by Quorvan's Bar" ||
        !std::regex_match(lines[2], entry_date) || lines[3] != "Run-time error occurred" ||
        lines[4] != "Exitcode = " + std::to_string(exit_code) ||
        lines[5] != ErrorTextOf(exit_code) || lines[6] != "Address of error:" ||
        lines[9] != std::string(48, '-')) {
      outcome.fault += " error entry not as defined: [" + log + "];";
    }
    if (exit_code != code) outcome.fault += " exit code is not the failing code;";
    // The display names the file, and it is the one whose operation failed.
    const std::string shown = ShownFile(one->Console());
    if (shown.empty()) {
      outcome.fault += " no file named;";
    } else if (shown != failed_file) {
      outcome.fault += " names " + shown + ", not " + failed_file + ";";
    }
    if (log.find("File:") != std::string::npos) outcome.fault += " the log names the file;";
  }
  if (!outcome.fault.empty()) {
    outcome.fault += "\nstderr: " + one->StderrBytes() + "\nconsole:\n" + one->Console().Text() +
                     "\ncaller:\n" + caller.Text();
  }
  return outcome;
}

// One slice of a walk: the sessions that fail operation n with the code, for
// every stride-th n, and of those every slices-th from the slice-th on.
struct Slice {
  int code;
  int stride;
  int slice;  // 0 .. slices - 1
  int slices;
  const char* title;
};

void PrintTo(const Slice& s, std::ostream* out) {
  *out << "code " << s.code << ", every " << s.stride << ", slice " << s.slice + 1 << " of "
       << s.slices;
}

class BarFaultsTest : public ::testing::TestWithParam<Slice> {
 protected:
  // Runs the sessions failing operation n for every n in `walk`, `parallel`
  // at a time; returns the outcomes in the order of `walk`.
  static std::vector<Outcome> Walk(const std::vector<long long>& walk, int code, int parallel) {
    std::vector<Outcome> outcomes(walk.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w) {
      workers.emplace_back([&] {
        for (std::size_t i; (i = next++) < walk.size();) outcomes[i] = RunSession(walk[i], code);
      });
    }
    for (std::thread& worker : workers) worker.join();
    return outcomes;
  }

  static void Report(const std::string& title, const std::vector<long long>& walk,
                     const std::vector<Outcome>& outcomes) {
    std::map<std::string, int> kinds;
    std::map<std::string, std::string> where;  // the operations of each end
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      ++kinds[outcomes[i].kind];
      if (where[outcomes[i].kind].size() < 60)
        where[outcomes[i].kind] += " " + std::to_string(walk[i]);
    }
    std::printf("%s: %zu sessions, operations %lld to %lld failed\n", title.c_str(), walk.size(),
                walk.empty() ? 0 : walk.front(), walk.empty() ? 0 : walk.back());
    for (const auto& [kind, count] : kinds) {
      std::printf("  %-36s %5d  (operations%s)\n", kind.c_str(), count, where[kind].c_str());
    }
  }

  // Fails the slice's file operations of a whole session in turn with the
  // code, and checks each end.
  static void WalkSlice(const Slice& s) {
    // The session without a fault ends normally and tells how many file
    // operations it does (a few more or less from run to run: an idle node
    // polls its message file as time passes).
    const Outcome clean = RunSession(0, 0);
    ASSERT_EQ(clean.kind, "0, normal end") << clean.fault;
    ASSERT_EQ(clean.fault, "");
    ASSERT_GT(clean.operations, 100);
    std::vector<long long> walk;
    for (long long n = 1 + static_cast<long long>(s.slice) * s.stride; n <= clean.operations;
         n += static_cast<long long>(s.stride) * s.slices) {
      walk.push_back(n);
    }
    // The slices run side by side: a few sessions at a time each.
    const std::vector<Outcome> outcomes = Walk(walk, s.code, 4);
    std::printf("a whole session: %lld file operations\n", clean.operations);
    Report(std::string(s.title) + ", slice " + std::to_string(s.slice + 1) + " of " +
               std::to_string(s.slices),
           walk, outcomes);
    std::map<std::string, int> kinds;
    for (std::size_t i = 0; i < walk.size(); ++i) {
      EXPECT_EQ(outcomes[i].fault, "")
          << "operation " << walk[i] << " failed: " << outcomes[i].kind;
      ++kinds[outcomes[i].kind];
    }
    // Most file operations of a session must succeed: their failure is the
    // run-time error; and the failure of the first opens (each slice holds
    // one of the first few) is the door's message or the problem screen.
    EXPECT_GT(kinds["run-time error " + std::to_string(s.code)], 0);
    EXPECT_GT(kinds["0, problem screen"] + kinds["0, door start-up message"], 0);
  }
};

TEST_P(BarFaultsTest, WholeSession) { WalkSlice(GetParam()); }

constexpr int kDeniedSlices = 6;
constexpr int kWriteErrorSlices = 2;

std::vector<Slice> Slices() {
  std::vector<Slice> slices;
  for (int k = 0; k < kDeniedSlices; ++k) {
    slices.push_back({5, 1, k, kDeniedSlices, "access denied (5), every operation"});
  }
  for (int k = 0; k < kWriteErrorSlices; ++k) {
    slices.push_back({101, 5, k, kWriteErrorSlices, "write error (101), every fifth operation"});
  }
  return slices;
}

INSTANTIATE_TEST_SUITE_P(Walks, BarFaultsTest, ::testing::ValuesIn(Slices()),
                         [](const ::testing::TestParamInfo<Slice>& param_info) {
                           const Slice& s = param_info.param;
                           return std::string(s.code == 5 ? "EveryOperationDenied"
                                                          : "EveryFifthAWriteError") +
                                  "_Slice" + std::to_string(s.slice + 1) + "of" +
                                  std::to_string(s.slices);
                         });

}  // namespace
}  // namespace e2e
