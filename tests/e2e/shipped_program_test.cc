// The programs as they ship obey none of the test hooks: they hold none of
// their variables' names, and a node or the installer started with every
// hook set runs as it does without them, while the same run of the programs
// built for the tests shows that the hooks were set to bite.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "e2e/bar_lord_fixture.h"

namespace e2e {
namespace {

constexpr const char* kHookVariables[] = {"QUORBAR_FAIL_FILE_OP", "QUORBAR_COUNT_FILE_OPS",
                                          "QUORBAR_SKIP_PAUSES"};

TEST(ShippedPrograms, HoldNoNameOfATestHook) {
  struct Program {
    const char* path;
    bool shipped;
  };
  const Program programs[] = {{SHIPPED_QUORBAR_BINARY, true},
                              {SHIPPED_MODINST_BINARY, true},
                              {BARLINK_BINARY, true},
                              {QUORBAR_BINARY, false}};
  for (const Program& program : programs) {
    const std::string bytes = ReadFile(program.path);
    ASSERT_FALSE(bytes.empty()) << program.path;
    for (const char* variable : kHookVariables) {
      EXPECT_EQ(bytes.find(variable) == std::string::npos, program.shipped)
          << program.path << " " << variable;
    }
  }
}

// The first file operation made to fail, and the count asked for.
std::map<std::string, std::string> FaultHooks(const std::string& count_file) {
  return {{"QUORBAR_FAIL_FILE_OP", "1:5"},
          {"QUORBAR_COUNT_FILE_OPS", count_file},
          {"QUORBAR_SKIP_PAUSES", "1"}};
}

TEST(ShippedPrograms, ModinstAppendsItsEntryWithTheHooksSet) {
  for (const char* program : {SHIPPED_MODINST_BINARY, MODINST_BINARY}) {
    SCOPED_TRACE(program);
    const bool shipped = program == std::string(SHIPPED_MODINST_BINARY);
    TempDir dir;
    WriteFile(dir / "3RDPARTY.DAT", "");
    RunOptions options;
    options.argv = {program};
    options.cwd = dir.path();
    options.env = FaultHooks(dir / "count");
    Process installer(options);
    ASSERT_TRUE(installer.WaitForConsole("Enter your Lord path eg: c:\\lord"))
        << installer.Console().Text();
    installer.TypeLocal("c:\\lord\r\r\r");
    EXPECT_EQ(installer.WaitForExit(), shipped ? 0 : 5) << installer.Console().Text();
    EXPECT_EQ(ReadFile(dir / "3RDPARTY.DAT").empty(), !shipped);
    EXPECT_EQ(Exists(dir / "count"), !shipped);
  }
}

class ShippedNode : public BarLordTest {
 protected:
  ShippedNode() : BarLordTest(1) {}
  std::unique_ptr<Process> Start(const char* program, std::map<std::string, std::string> env) {
    RunOptions options;
    options.argv = {LORDSIM_BINARY, "run", lord_.path(), "--node", "1", "--quorbar", program};
    options.com1_on_pty = true;
    options.env = std::move(env);
    return std::make_unique<Process>(options);
  }
};

TEST_F(ShippedNode, EntersTheBarWithTheFaultHooksSet) {
  Visit("1", 0, "Mara");
  for (const char* program : {SHIPPED_QUORBAR_BINARY, QUORBAR_BINARY}) {
    SCOPED_TRACE(program);
    const bool shipped = program == std::string(SHIPPED_QUORBAR_BINARY);
    const std::string count = lord_ / "count";
    std::filesystem::remove(count);
    auto node = Start(program, FaultHooks(count));
    if (shipped) {
      EXPECT_TRUE(node->WaitForCaller("Mara has entered the bar.", 20000ms))
          << node->Caller().Text();
      TypeLine(*node, "%QUIT");
      EXPECT_TRUE(node->WaitForCaller("<MORE>")) << node->Caller().Text();
      node->TypeRemote("\r");
      EXPECT_EQ(node->WaitForExit(), 0) << node->Console().Text();
    } else {
      // Its first file operation, the read of the configuration, failed.
      EXPECT_TRUE(node->WaitForConsole("Please run QUORBAR CONFIG to configure."))
          << node->Console().Text();
      EXPECT_EQ(node->WaitForExit(), 0);
    }
    EXPECT_EQ(Exists(count), !shipped);
  }
}

// A start-up error stays on screen for its two seconds in the shipped
// program, with QUORBAR_SKIP_PAUSES=1 as with nothing set.
TEST_F(ShippedNode, KeepsItsPausesWithTheirSkipSet) {
  Visit("1", 0, "Mara");
  for (const auto& entry : std::filesystem::directory_iterator(lord_ / "drop1")) {
    std::filesystem::remove(entry.path());
  }
  for (const char* program : {SHIPPED_QUORBAR_BINARY, QUORBAR_BINARY}) {
    SCOPED_TRACE(program);
    const bool shipped = program == std::string(SHIPPED_QUORBAR_BINARY);
    auto node = Start(program, {{"QUORBAR_SKIP_PAUSES", "1"}});
    ASSERT_TRUE(node->WaitForConsole("ERROR: Cannot load")) << node->Console().Text();
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_EQ(node->WaitForExit(), 0);
    const auto stayed = std::chrono::steady_clock::now() - shown;
    if (shipped) {
      EXPECT_GE(stayed, 1900ms);
    } else {
      EXPECT_LT(stayed, 1500ms);
    }
  }
}

}  // namespace
}  // namespace e2e
