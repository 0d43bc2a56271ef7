// A real temporary directory for the platform's file tests: created empty,
// made the working directory, and removed with everything in it afterwards.
// Drive mappings set by a test are cleared again. The working directory is
// changed as the program changes it (platform::ChangeWorkingDirectory), so
// that what the file layer knows by directory follows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/host_path.h"
#include "platform/files/io_result.h"
#include "platform/files/lock_files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platform_test {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    temp_.emplace();
    // The working directory is reported without links, as the path is.
    dir_ = temp_->path();
    ASSERT_EQ(platform::ChangeWorkingDirectory(dir_), 0);
    platform::IoResult();
  }
  void TearDown() override {
    // A lock a failed test still holds is given back, as the program's end
    // gives it back: its name would stand for the next test's lock.
    platform::ReleaseHeldLockFiles();
    platform::IoResult();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      std::string name = std::string("QUORBAR_DRIVE_") + letter;
      test_support::UnsetEnvironmentValue(name.c_str());
    }
    EXPECT_EQ(platform::ChangeWorkingDirectory(old_cwd_.string()), 0);
    temp_.reset();
  }

  // Host path of a name inside the directory.
  std::string Host(const std::string& relative) const { return dir_ + "/" + relative; }
  // The same place as a DOS path: on drive C: (the host root) where the
  // host has no drives, else on the host's own drive.
  std::string Dos(const std::string& relative = "") const {
    const bool has_drive = dir_.size() >= 2 && dir_[1] == ':';
    std::string dos = (has_drive ? "" : "C:") + dir_ + (relative.empty() ? "" : "/" + relative);
    for (char& c : dos) {
      if (c == '/') c = '\\';
    }
    return dos;
  }
  void Put(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(Host(relative), std::ios::binary);
    out << bytes;
  }
  std::string Get(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(Host(relative));
  }

  std::optional<test_support::TempDir> temp_;
  std::string dir_;
  std::filesystem::path old_cwd_;
};

}  // namespace platform_test
