// A temporary LORD directory for the bar's unit tests: created empty, made
// the working directory, removed with everything in it afterwards. The bar's
// session values start fresh for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bar/bar_state.h"
#include "platform/dos_file.h"

namespace bar_test {

class LordDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "qbbarXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = std::filesystem::canonical(pattern).string();
    std::filesystem::current_path(dir_);
    platform::IoResult();
    qb::bar = qb::BarSession{};
  }
  void TearDown() override {
    platform::IoResult();
    std::filesystem::current_path(old_cwd_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Host(const std::string& relative) const { return dir_ + "/" + relative; }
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
  bool Has(const std::string& relative) const {
    return std::filesystem::exists(Host(relative));
  }

  std::string dir_;
  std::filesystem::path old_cwd_;
};

}  // namespace bar_test
