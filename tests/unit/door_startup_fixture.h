// Shared pieces of the door start-up tests: a fresh session record, a
// temporary working directory that plays LORD's directory, the program's
// arguments as a test sets them, and the local screen read back from inside a
// death test (the start-up errors end the program).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "door/session/door_session.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/files/host_path.h"
#include "platform/files/io_result.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"
#include "support/temp_dir.h"

namespace door_test {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qb::door = qb::DoorSession{};
    old_cwd_ = std::filesystem::current_path();
    temp_.emplace();
    dir_ = temp_->path();
    ASSERT_EQ(platform::ChangeWorkingDirectory(dir_), 0);
    platform::IoResult();
    SetArgs({});
    // A death test's child runs SetUp again and ends inside the test, where
    // no TearDown follows: its directory goes at the program's end.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
      ChildDirectory() = dir_;
      platform::AddExitStep(RemoveChildDirectory);
    }
  }
  static std::string& ChildDirectory() {
    static std::string dir;
    return dir;
  }
  static void RemoveChildDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(ChildDirectory(), ignored);
  }
  void TearDown() override {
    platform::IoResult();
    EXPECT_EQ(platform::ChangeWorkingDirectory(old_cwd_.string()), 0);
    temp_.reset();
  }

  // The program's arguments after the program name.
  void SetArgs(const std::vector<std::string>& args) {
    args_ = {"QUORBAR"};
    args_.insert(args_.end(), args.begin(), args.end());
    argv_.clear();
    for (std::string& a : args_) argv_.push_back(a.data());
    platform::SetProgramArguments(static_cast<int>(argv_.size()), argv_.data());
  }

  void Put(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path path = std::filesystem::path(dir_) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // A DOS path (drive C: is the host root) of a host directory, ending in '\'.
  static std::string DosDir(const std::string& host_dir) {
    std::string dos = "C:" + host_dir + "\\";
    for (char& c : dos) {
      if (c == '/') c = '\\';
    }
    return dos;
  }

  std::optional<test_support::TempDir> temp_;
  std::string dir_;
  std::filesystem::path old_cwd_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

// CR LF after every line.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// An exit step that copies the local screen to standard error, so a death
// test can match what the sysop was shown.
inline void DumpScreenToStderr() {
  platform::ScreenModel& screen = platform::console::Screen();
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string text;
    for (int col = 1; col <= platform::kScreenColumns; ++col) {
      text += static_cast<char>(screen.At(col, row).ch);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fprintf(stderr, "bells=%d\n", screen.bells());
}

// Matches what a death test's child wrote through DumpScreenToStderr: the
// screen showed text that `shown` (a regular expression) finds, and the
// bell rang `bells` times. One expression cannot say both everywhere:
// GoogleTest's own expressions (on Windows) have no group or alternative
// to reach across the screen's lines.
class ScreenDumpMatcher : public testing::MatcherInterface<const std::string&> {
 public:
  ScreenDumpMatcher(std::string shown, int bells)
      : shown_(std::move(shown)), bells_("bells=" + std::to_string(bells) + "\n") {}

  bool MatchAndExplain(const std::string& dump,
                       testing::MatchResultListener* listener) const override {
    const std::size_t at = dump.find(bells_);
    if (at == std::string::npos) {
      *listener << "has no line " << bells_;
      return false;
    }
    const testing::Matcher<const std::string&> shown = testing::ContainsRegex(shown_);
    if (!shown.Matches(dump.substr(0, at))) {
      *listener << "shows nothing that matches " << shown_;
      return false;
    }
    return true;
  }
  void DescribeTo(std::ostream* out) const override {
    *out << "shows what matches " << shown_ << " and then says " << bells_;
  }

 private:
  std::string shown_;
  std::string bells_;
};

inline testing::Matcher<const std::string&> ShowsAndRings(std::string shown, int bells) {
  return testing::MakeMatcher(new ScreenDumpMatcher(std::move(shown), bells));
}

}  // namespace door_test
