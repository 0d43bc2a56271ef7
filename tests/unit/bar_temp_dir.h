// A temporary LORD directory for the bar's unit tests: the platform tests'
// temporary working directory, with the bar's session values and the chat
// files' state fresh for each test.
#pragma once

#include <filesystem>
#include <string>

#include "bar/bar_state.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "door/terminal/door_output.h"
#include "platform_temp_dir.h"

namespace bar_test {

class LordDirTest : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    qb::bar = qb::BarSession{};
    qb::chat = qb::ChatDirectory{};
    // As the program's entry sets it for every session.
    qb::SetLockWaitCheck([] {
      qb::DoorCheckCarrier();
      return true;
    });
  }
  bool Has(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }
};

}  // namespace bar_test
