// Program end: the exit chain, Halt and RunError.
//
// The exit chain holds steps, last installed first. Halt(code) and
// RunError(code) run it once and then end the process with the exit code;
// neither returns, and neither relies on exceptions or destructors. After the
// last step the platform draws the local screen, restores the terminal and,
// when an error address is still set, prints the classic one-line report
// ("Runtime error 2 at 0000:1A2B.") before it exits, followed by a line that
// names the file when the error is a file operation's ("File: NACT2.DAT"),
// and one naming the drive setting to make when the file's drive is the
// problem. It lies beneath every other part of the platform, which all may
// end the program; what they must give back at the end they hand it as
// duties (EndDuty).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using ExitStep = void (*)();

// Installs a step at the head of the chain: it runs before those installed
// earlier.
void AddExitStep(ExitStep step);

[[noreturn]] void Halt(int exit_code);
// A run-time error at the caller's address.
[[noreturn, gnu::noinline]] void RunError(int code);
// A run-time error at a given return address (for helpers that report on
// behalf of their caller, such as CheckIo), with the DOS name of the file
// whose operation failed, if any.
[[noreturn]] void RunErrorAt(int code, const void* return_address,
                             std::string_view failed_file = {});

// What the rooms of the platform hold for the process and give back at its
// end, after the last exit step, in this order. The exit chain lies beneath
// them all and knows none of them: each room sets its duty when it first
// takes such a thing (the console once it is in use, the file layer at its
// first lock or replacement, the waits at their first doorbell). The lock
// files' duty also runs before the first exit step, so that an end in the
// middle of a locked access leaves no lock of this process for the steps
// (which may post to other nodes) to wait on. The console's duty runs once:
// an end during it goes on with the duties after it.
enum class EndDuty {
  kConsole,             // the screen drawn a last time, the terminal restored
  kLockFiles,           // the lock files still held, released
  kReplacements,        // new versions of files never put in place, removed
  kDoorbells,           // the process's doorbells, removed
  kFileOperationCount,  // the test hooks' count of file operations, written
  kCount
};
// Sets the duty's step (nullptr for none); setting it again replaces it.
void SetEndDuty(EndDuty duty, ExitStep step);

// What the report of a run-time error says after the line naming the failed
// file: the setting to make (the drive's, from the file layer, which sets it
// when it raises a file's error); empty for nothing. nullptr for none.
using FailedFileAdvice = std::string (*)(std::string_view failed_file);
void SetFailedFileAdvice(FailedFileAdvice advice);

struct ErrorAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// While the chain runs: the exit code, the error address of a run-time error
// (empty for Halt) and the file whose operation failed (empty for an error
// that is no file's). An exit step may clear the address (and with it the
// file) to keep the platform from printing its report.
int ExitCode();
// True once the chain has begun to run: the program is ending.
bool Ending();
// The report of a run-time error goes to standard error, not standard
// output: for a program whose standard output is data that a script reads.
void ReportErrorsOnStandardError();
std::optional<ErrorAddress> ErrorAddr();
const std::string& ErrorFile();
void ClearErrorAddr();

// The line that names the failed file in a report of the end ("File: " and
// the name, control characters shown as '?'); empty for no file.
std::string ErrorFileLine(std::string_view failed_file);

// The error address of a return address: the high and low 16 bits of its
// distance from the program's load base.
ErrorAddress ErrorAddressOf(const void* return_address);

#ifdef QUORBAR_FUZZ
namespace testing {
// Fuzz builds only: while a hook is set, Halt and RunError call it with the
// exit code instead of running the chain and ending the process, so a reader
// that ends the program on purpose hands control back to the fuzz target.
// The hook must not return (it throws or jumps); nullptr restores the chain.
using EndHook = void (*)(int exit_code);
void SetEndHook(EndHook hook);
}  // namespace testing
#endif

}  // namespace platform
