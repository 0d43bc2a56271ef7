// The runtime's I/O result: one pending DOS code for the whole program, and
// the DOS name of the file whose operation failed with it. Every file
// operation records its failure here and nowhere else, so the pending rule
// (tested later, or raised by the next operation that must succeed) holds
// for all of them alike, and a run-time error raised from it can say which
// file failed.
#include "platform/files/io_result.h"

#include <string>

#include "platform/files/dos_error.h"
#include "platform/files/path_problem.h"
#include "platform/process/exit_chain.h"

namespace platform {
namespace {
int g_pending = 0;
std::string g_pending_file;
// The file of the latest failure, pending or not: a caller that records a
// code a file call handed back (SetIoResult without a name) names it.
std::string g_last_failed_file;
}  // namespace

int IoResult() {
  int code = g_pending;
  g_pending = 0;
  g_pending_file.clear();
  return code;
}

[[gnu::noinline]] void CheckIo() {
  if (g_pending == 0) return;
  int code = g_pending;
  std::string file = std::move(g_pending_file);
  g_pending = 0;
  g_pending_file.clear();
  // The report names the file and, when its drive is what failed, the
  // setting to make.
  SetFailedFileAdvice(DriveProblem);
  RunErrorAt(code, __builtin_return_address(0), file);
}

int PendingIoResult() { return g_pending; }

std::string PendingIoFile() { return g_pending_file; }

void SetIoResult(int code, std::string_view dos_name) {
  if (code == 0) return;
  g_last_failed_file.assign(dos_name);
  if (g_pending != 0) return;
  g_pending = code;
  g_pending_file.assign(dos_name);
}

void SetIoResult(int code) {
  if (code == 0) return;
  if (g_pending != 0) return;
  g_pending = code;
  g_pending_file = g_last_failed_file;
}

int NoteFailedFile(std::string_view dos_name, int code) {
  // A name found taken is an answer (a lock to wait for), not a failure.
  if (code != 0 && code != kFileExists) g_last_failed_file.assign(dos_name);
  return code;
}

}  // namespace platform
