// The fixture of the text, record and directory operation tests: a real
// temporary directory, and what the tests read back from it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform_temp_dir.h"

namespace platform_test {

class PlatformFiles : public platform_test::TempDirTest {
 protected:
  std::vector<std::string> ReadAll(const std::string& name, std::size_t max = 255) {
    std::vector<std::string> lines;
    platform::TextFile file(name);
    file.Reset();
    EXPECT_EQ(platform::IoResult(), 0);
    while (!file.Eof()) {
      std::string line;
      file.ReadLine(line, max);
      lines.push_back(line);
      if (lines.size() > 100) break;
    }
    file.Close();
    EXPECT_EQ(platform::IoResult(), 0);
    return lines;
  }
  std::vector<std::string> FilesIn(const std::string& relative = "") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(relative))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

using Lines = std::vector<std::string>;

}  // namespace platform_test
