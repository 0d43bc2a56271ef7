// The exit chain and the two ways to end the program.
//
// Steps sit on a stack whose top is the head. Halt and RunError set the exit
// code (and the error address) and run the chain: the head step is taken off
// and called, until none is left. A step that calls Halt only changes the
// exit code: the nested call goes on with the remaining steps itself and ends
// the process, so the outer loop never resumes (no longjmp, no unwinding). A
// run-time error inside a step ends the program at once with its report.
// After the last step the platform's duties run (the screen drawn, the
// terminal restored, the lock files still held released, the new versions
// of files whose replacement never finished and the process's doorbells
// removed), then the report of an error address still set is printed (and
// the file that failed, when there is one), and the process exits. The
// locks are released before the first step too.
#include "platform/process/exit_chain.h"

#include <array>
#include <cstdio>
#include <vector>

#include "platform/process/host_process.h"
#include "platform/text/cp437.h"

namespace platform {
namespace {

std::vector<ExitStep>& Chain() {
  static std::vector<ExitStep> chain;
  return chain;
}

int g_exit_code = 0;
std::optional<ErrorAddress> g_error_address;
std::string g_error_file;
bool g_chain_running = false;
bool g_finishing = false;
bool g_report_on_stderr = false;
constinit std::array<ExitStep, static_cast<std::size_t>(EndDuty::kCount)> g_duties{};
FailedFileAdvice g_failed_file_advice = nullptr;

void RunDuty(EndDuty duty) {
  if (const ExitStep step = g_duties[static_cast<std::size_t>(duty)]) step();
}

#ifdef QUORBAR_FUZZ
testing::EndHook g_end_hook = nullptr;
// Hands the end to the fuzz target's hook, when one is set.
void CallEndHook(int code) {
  if (g_end_hook) g_end_hook(code);
}
#else
void CallEndHook(int) {}
#endif

[[noreturn]] void Finish() {
  if (!g_finishing) {
    // A step of the console's own shutdown that ends the program again lands
    // here with g_finishing set and skips the console.
    g_finishing = true;
    RunDuty(EndDuty::kConsole);
  }
  RunDuty(EndDuty::kLockFiles);
  RunDuty(EndDuty::kReplacements);
  RunDuty(EndDuty::kDoorbells);
  RunDuty(EndDuty::kFileOperationCount);
  if (g_error_address) {
    std::FILE* report = g_report_on_stderr ? stderr : stdout;
    std::fflush(stdout);
    std::fprintf(report, "Runtime error %d at %04X:%04X.\n", g_exit_code, g_error_address->segment,
                 g_error_address->offset);
    if (!g_error_file.empty()) {
      std::fputs(Cp437ToUtf8(ErrorFileLine(g_error_file)).c_str(), report);
      std::fputc('\n', report);
      const std::string advice = g_failed_file_advice ? g_failed_file_advice(g_error_file) : "";
      if (!advice.empty()) {
        std::fputs(Cp437ToUtf8(advice).c_str(), report);
        std::fputc('\n', report);
      }
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  host_process::End(g_exit_code & 0xFF);
}

[[noreturn]] void RunChain() {
  g_chain_running = true;
  RunDuty(EndDuty::kLockFiles);
  std::vector<ExitStep>& chain = Chain();
  while (!chain.empty()) {
    ExitStep step = chain.back();
    chain.pop_back();
    step();
  }
  Finish();
}

}  // namespace

void AddExitStep(ExitStep step) {
  if (step) Chain().push_back(step);
}

void SetEndDuty(EndDuty duty, ExitStep step) {
  if (duty < EndDuty::kCount) g_duties[static_cast<std::size_t>(duty)] = step;
}

void SetFailedFileAdvice(FailedFileAdvice advice) { g_failed_file_advice = advice; }

void Halt(int exit_code) {
  CallEndHook(exit_code);
  g_exit_code = exit_code;
  // Inside a step only the exit code changes; a run-time error's address
  // stays for the steps after it and for the report.
  if (!g_chain_running) {
    g_error_address.reset();
    g_error_file.clear();
  }
  RunChain();
}

[[gnu::noinline]] void RunError(int code) { RunErrorAt(code, __builtin_return_address(0)); }

void RunErrorAt(int code, const void* return_address, std::string_view failed_file) {
  CallEndHook(code);
  g_exit_code = code;
  g_error_address = ErrorAddressOf(return_address);
  g_error_file.assign(failed_file);
  if (g_chain_running) Finish();
  RunChain();
}

int ExitCode() { return g_exit_code; }

bool Ending() { return g_chain_running; }
void ReportErrorsOnStandardError() { g_report_on_stderr = true; }

std::optional<ErrorAddress> ErrorAddr() { return g_error_address; }

const std::string& ErrorFile() { return g_error_file; }

void ClearErrorAddr() {
  g_error_address.reset();
  g_error_file.clear();
}

std::string ErrorFileLine(std::string_view failed_file) {
  if (failed_file.empty()) return {};
  std::string line = "File: ";
  for (char c : failed_file) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return line;
}

ErrorAddress ErrorAddressOf(const void* return_address) {
  auto distance = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(return_address) -
                                             host_process::LoadBase());
  return ErrorAddress{static_cast<std::uint16_t>(distance >> 16),
                      static_cast<std::uint16_t>(distance & 0xFFFF)};
}

#ifdef QUORBAR_FUZZ
void testing::SetEndHook(EndHook hook) { g_end_hook = hook; }
#endif

}  // namespace platform
