// The exit chain, Halt and RunError as the process sees them: each end runs
// in a death-test child; the steps leave their trace in a file and standard
// output goes to a file, so the parent can check order, codes and the report.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"
#include "platform_temp_dir.h"

// The start of the program's image, as the linker names it.
#ifdef _WIN32
extern "C" char __ImageBase;
#define QUORBAR_IMAGE_START __ImageBase
#else
extern "C" char __executable_start;
#define QUORBAR_IMAGE_START __executable_start
#endif

namespace {

using platform::AddExitStep;

// Globals because exit steps are plain functions without arguments. SetUp fills them before the
// child starts, so parent and child use the same files.
std::string g_trace_path;
std::string g_stdout_path;

// Opens, appends and closes on each call, so every mark is in the file before the next step runs,
// however the process then ends.
void Trace(const std::string& text) {
  std::FILE* out = std::fopen(g_trace_path.c_str(), "a");
  std::fputs(text.c_str(), out);
  std::fclose(out);
}

// Replaces descriptor 1 itself, so output is caught whether or not it goes through stdio. O_TRUNC
// gives each child an empty file, while the trace file keeps growing within a test.
void CatchStdout() {
  int fd = ::open(g_stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ::dup2(fd, 1);
  ::close(fd);
}

// The mark carries the exit code as the step sees it, so "A7 " means A ran while the code was 7.
void StepA() { Trace("A" + std::to_string(platform::ExitCode()) + " "); }
void StepB() { Trace("B" + std::to_string(platform::ExitCode()) + " "); }
void StepC() { Trace("C" + std::to_string(platform::ExitCode()) + " "); }
// The mark is written before the nested Halt, so the trace shows that the step was entered
// whatever the call does next.
void StepHalts() {
  Trace("H ");
  platform::Halt(9);
}
void StepFails() {
  Trace("F ");
  platform::RunError(101);
}
// "E" or "-" tells whether an error address was set when the step ran, which must be read before
// it is cleared.
void StepClears() {
  Trace(platform::ErrorAddr() ? "E " : "- ");
  platform::ClearErrorAddr();
}
// Joins the two halves into one distance from the load base: 0001:2345 hex becomes 0x12345,
// written as 74565. Without an address it writes nothing.
void StepRecordsAddress() {
  auto address = platform::ErrorAddr();
  if (address) Trace(std::to_string(address->segment * 65536 + address->offset));
}

// Must stay a function of its own: if it were inlined, the recorded return address would lie in
// the calling test and the range check on it would fail.
[[gnu::noinline]] void FailsHere() { platform::RunError(204); }

// Where a death test's child leaves its trace: a forked child knows the
// parent's paths, but on Windows the child is a new run of this program
// with a fixture of its own, so the parent names its directory in the
// environment that the child inherits (and takes the name away after).
constexpr const char* kParentDirectory = "QUORBAR_TEST_EXIT_DIRECTORY";

#ifdef _WIN32
void SetVariable(const char* name, const char* value) { _putenv_s(name, value); }
#else
void SetVariable(const char* name, const char* value) { setenv(name, value, 1); }
#endif

class PlatformExit : public platform_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const char* parent = std::getenv(kParentDirectory);
    const std::string directory = parent != nullptr && *parent != '\0' ? parent : Host("");
    if (parent == nullptr || *parent == '\0') SetVariable(kParentDirectory, directory.c_str());
    g_trace_path = directory + "trace.txt";
    g_stdout_path = directory + "stdout.txt";
  }
  void TearDown() override {
    SetVariable(kParentDirectory, "");
    TempDirTest::TearDown();
  }
  std::string TraceText() { return Get("trace.txt"); }
  // The report's lines, without the CR that Windows' text mode puts before
  // each line feed (as DOS ended its lines).
  std::string Stdout() {
    std::string text = Get("stdout.txt");
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
      text.erase(at, 1);
    }
    return text;
  }
};

// The closing $ requires the report to be the very last output. Group 1 is the code it prints.
const std::regex kReport("Runtime error ([0-9]+) at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");

TEST_F(PlatformExit, HaltRunsTheChainLastInstalledFirst) {
  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepA);
        AddExitStep(StepB);
        AddExitStep(StepC);
        platform::Halt(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(TraceText(), "C7 B7 A7 ");
  EXPECT_EQ(Stdout().find("Runtime error"), std::string::npos);
}

TEST_F(PlatformExit, HaltInsideAStepOnlyChangesTheExitCode) {
  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepA);
        AddExitStep(StepHalts);
        AddExitStep(StepC);
        platform::Halt(0);
      },
      ::testing::ExitedWithCode(9), "");
  // C ran before the nested Halt and sees 0; A had not run yet and sees 9. The chain goes on from
  // where it was, and neither C nor H runs twice.
  EXPECT_EQ(TraceText(), "C0 H A9 ");
}

TEST_F(PlatformExit, TheExitCodeKeepsItsLowByte) {
  // 259 is 0x103, and its low byte is 3.
  EXPECT_EXIT(platform::Halt(256 + 3), ::testing::ExitedWithCode(3), "");
}

TEST_F(PlatformExit, RunErrorPrintsTheReportAfterTheChain) {
  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepA);
        platform::RunError(201);
      },
      ::testing::ExitedWithCode(201), "");
  EXPECT_EQ(TraceText(), "A201 ");
  std::smatch match;
  std::string text = Stdout();
  ASSERT_TRUE(std::regex_search(text, match, kReport)) << text;
  EXPECT_EQ(match[1], "201");
}

TEST_F(PlatformExit, AStepThatClearsTheAddressSuppressesTheReport) {
  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepA);
        AddExitStep(StepClears);
        platform::RunError(2);
      },
      ::testing::ExitedWithCode(2), "");
  // StepClears was installed last and so runs first. "E" shows that RunError had set the address;
  // A and the process still get code 2, so clearing the address leaves the exit code alone.
  EXPECT_EQ(TraceText(), "E A2 ");
  EXPECT_EQ(Stdout().find("Runtime error"), std::string::npos);
}

// The brackets make an empty name visible, as "[] ".
void StepRecordsFile() { Trace("[" + platform::ErrorFile() + "] "); }

// A file operation's error names its file after the report (a control
// character in the name shows as '?'); a step sees the name, and clearing
// the address suppresses both lines.
TEST_F(PlatformExit, AFileOperationsErrorNamesTheFile) {
  // The name is split after \x1B because the "2" that follows would otherwise be read as part of
  // the hex escape.
  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepRecordsFile);
        platform::RunErrorAt(5, __builtin_return_address(0),
                             "C:\\LORD\\NACT\x1B"
                             "2.DAT");
      },
      ::testing::ExitedWithCode(5), "");
  // The step gets the name with its raw ESC; only the printed line replaces it.
  EXPECT_EQ(TraceText(),
            "[C:\\LORD\\NACT\x1B"
            "2.DAT] ");
  EXPECT_TRUE(std::regex_search(
      Stdout(),
      std::regex(
          "Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}\\.\nFile: C:\\\\LORD\\\\NACT\\?2\\.DAT\n$")))
      << Stdout();

  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepRecordsFile);
        AddExitStep(StepClears);
        platform::RunErrorAt(5, __builtin_return_address(0), "NACT2.DAT");
      },
      ::testing::ExitedWithCode(5), "");
  // The second child appends to the same trace, so the first child's text comes first. "E [] "
  // shows that clearing the address empties the file name too, for the steps that run later.
  EXPECT_EQ(TraceText(),
            "[C:\\LORD\\NACT\x1B"
            "2.DAT] E [] ");
  EXPECT_EQ(Stdout().find("Runtime error"), std::string::npos);
  EXPECT_EQ(Stdout().find("File:"), std::string::npos);
}

TEST_F(PlatformExit, HaltInsideAStepKeepsTheErrorReport) {
  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepHalts);
        platform::RunError(3);
      },
      ::testing::ExitedWithCode(9), "");
  std::string text = Stdout();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, kReport)) << text;
  // The report prints the exit code as it stands at the end, 9 from the step, not the 3 that
  // RunError was given.
  EXPECT_EQ(match[1], "9");
}

TEST_F(PlatformExit, RunErrorInsideAStepEndsAtOnce) {
  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepA);
        AddExitStep(StepFails);
        AddExitStep(StepC);
        platform::Halt(0);
      },
      ::testing::ExitedWithCode(101), "");
  // A is absent: unlike a nested Halt, a nested RunError drops the steps still to run, yet its
  // report is printed.
  EXPECT_EQ(TraceText(), "C0 F ");
  std::string text = Stdout();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, kReport)) << text;
  EXPECT_EQ(match[1], "101");
}

TEST_F(PlatformExit, TheErrorAddressIsTheCallersReturnAddress) {
  EXPECT_EXIT(
      {
        CatchStdout();
        AddExitStep(StepRecordsAddress);
        FailsHere();
      },
      ::testing::ExitedWithCode(204), "");
  auto start = reinterpret_cast<std::uintptr_t>(&FailsHere) -
               reinterpret_cast<std::uintptr_t>(&QUORBAR_IMAGE_START);
  unsigned long recorded = std::stoul(TraceText());
  EXPECT_GT(recorded, start);
  EXPECT_LT(recorded, start + 64);  // inside FailsHere, not in RunError
  char expected[32];
  std::snprintf(expected, sizeof expected, "at %04lX:%04lX.\n", recorded >> 16, recorded & 0xFFFF);
  EXPECT_NE(Stdout().find(expected), std::string::npos) << Stdout();
}

TEST(PlatformErrorAddress, SegmentAndOffsetOfTheDistanceFromTheLoadBase) {
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(&QUORBAR_IMAGE_START);
  auto at = [base](std::uintptr_t distance) {
    return reinterpret_cast<const void*>(base + distance);
  };
  platform::ErrorAddress address = platform::ErrorAddressOf(at(0x12345));
  EXPECT_EQ(address.segment, 0x0001);
  EXPECT_EQ(address.offset, 0x2345);
  address = platform::ErrorAddressOf(at(0xABCD));
  EXPECT_EQ(address.segment, 0);
  EXPECT_EQ(address.offset, 0xABCD);
}

TEST(PlatformProgramArguments, OneBasedAndEmptyPastTheEnd) {
  char program[] = "/bbs/QUORBAR";
  char first[] = "5";
  char second[] = "/L";
  char* argv[] = {program, first, second, nullptr};
  platform::SetProgramArguments(3, argv);
  EXPECT_EQ(platform::ParamCount(), 2);
  EXPECT_EQ(platform::ParamStr(0), "/bbs/QUORBAR");
  EXPECT_EQ(platform::ParamStr(1), "5");
  EXPECT_EQ(platform::ParamStr(2), "/L");
  EXPECT_EQ(platform::ParamStr(3), "");
  EXPECT_EQ(platform::ParamStr(-1), "");
  // A second call replaces the first. argv still holds "5" at index 1, so the empty result shows
  // that the count sets the limit, not the null at the end of the array.
  platform::SetProgramArguments(1, argv);
  EXPECT_EQ(platform::ParamCount(), 0);
  EXPECT_EQ(platform::ParamStr(1), "");
}

}  // namespace
