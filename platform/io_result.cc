// The runtime's I/O result: one pending DOS code for the whole program.
// Every file operation records its failure here and nowhere else, so the
// pending rule (tested later, or raised by the next operation that must
// succeed) holds for all of them alike.
#include "platform/dos_file.h"
#include "platform/exit_chain.h"

namespace platform {
namespace {
int g_pending = 0;
}  // namespace

int IoResult() {
  int code = g_pending;
  g_pending = 0;
  return code;
}

[[gnu::noinline]] void CheckIo() {
  if (g_pending == 0) return;
  int code = g_pending;
  g_pending = 0;
  RunErrorAt(code, __builtin_return_address(0));
}

int PendingIoResult() { return g_pending; }

void SetIoResult(int code) {
  if (g_pending == 0) g_pending = code;
}

}  // namespace platform
