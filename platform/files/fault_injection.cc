// The fault-injection counter. Armed from the environment when the process
// starts, or by a unit test; the count file is written by the end of the
// process (exit chain, or a return from main).
#include "platform/files/fault_injection.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/fault_injection_host.h"
#include "platform/process/exit_chain.h"

namespace platform {

#ifdef QUORBAR_TEST_HOOKS
namespace {

std::int64_t g_count = 0;
std::int64_t g_fail_at = 0;  // the absolute operation number that fails; 0 = none
int g_fail_code = 0;
bool g_reported = false;
std::string g_failed_file;  // the file of the operation made to fail
bool g_failed = false;

void ReportAtExit() { ReportFileOperationCount(); }

// Reads QUORBAR_FAIL_FILE_OP once, before main, and hands the exit chain
// the count's report (which writes nothing unless QUORBAR_COUNT_FILE_OPS is
// set when the program ends).
struct EnvironmentSetup {
  EnvironmentSetup() {
    SetEndDuty(EndDuty::kFileOperationCount, ReportFileOperationCount);
    if (const char* setting = std::getenv("QUORBAR_FAIL_FILE_OP")) {
      long long n = 0;
      int code = 0;
      if (std::sscanf(setting, "%lld:%d", &n, &code) == 2 && n > 0 && code > 0) {
        g_fail_at = n;
        g_fail_code = code;
      }
    }
    if (std::getenv("QUORBAR_COUNT_FILE_OPS")) std::atexit(ReportAtExit);
  }
};
EnvironmentSetup g_environment_setup;

}  // namespace

int InjectedFileFault(std::string_view dos_name) {
  ++g_count;
  if (g_count != g_fail_at) return 0;
  g_fail_at = 0;
  g_failed = true;
  g_failed_file.assign(dos_name);
  return g_fail_code;
}

void ReportFileOperationCount() {
  if (g_reported) return;
  const char* path = std::getenv("QUORBAR_COUNT_FILE_OPS");
  if (!path || !*path) return;
  g_reported = true;
  std::string text = std::to_string(g_count) + "\n";
  if (g_failed) text += g_failed_file + "\n";
  WriteCountFile(path, text);
}

namespace testing {

void FailFileOperation(std::int64_t n, int code) {
  if (n <= 0 || code <= 0) {
    g_fail_at = 0;
    return;
  }
  g_fail_at = g_count + n;
  g_fail_code = code;
}

std::int64_t FileOperationCount() { return g_count; }

}  // namespace testing
#endif

}  // namespace platform
