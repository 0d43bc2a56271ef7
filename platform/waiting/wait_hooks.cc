// The waits' hooks: one preparation step and the lent console, kept as
// plain function pointers.
#include "platform/waiting/wait_hooks.h"

#include "platform/files/dos_path.h"

namespace platform {
namespace {
void (*g_wait_preparation)() = nullptr;
constinit WaitConsole g_console;
}  // namespace

void SetWaitPreparation(void (*step)()) { g_wait_preparation = step; }

void RunWaitPreparation() {
  // What a ring vouched for holds until the process waits again.
  ClearVouchedDirectories();
  if (g_wait_preparation != nullptr) g_wait_preparation();
}

WaitConsole SetWaitConsole(const WaitConsole& console) {
  const WaitConsole before = g_console;
  g_console = console;
  return before;
}

void PrepareToWait() {
  RunWaitPreparation();
  if (g_console.present != nullptr) g_console.present();
}

int LocalPresent(bool put_off) {
  if (g_console.present_when_due != nullptr) return g_console.present_when_due(put_off);
  if (g_console.present != nullptr) g_console.present();
  return -1;
}

int PrepareToWaitDrawing(bool put_off) {
  RunWaitPreparation();
  return LocalPresent(put_off);
}

bool LocalKeyPressed() { return g_console.key_pressed != nullptr && g_console.key_pressed(); }

Handle LocalKeyboardHandle() {
  return g_console.keyboard_handle != nullptr ? g_console.keyboard_handle() : Handle();
}

int LocalHeldKeyTimeoutMs() {
  return g_console.held_key_timeout_ms != nullptr ? g_console.held_key_timeout_ms() : -1;
}

}  // namespace platform
