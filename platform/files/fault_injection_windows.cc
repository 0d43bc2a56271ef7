// The fault-injection counter's report, written on Windows.
#include <windows.h>

#include "platform/files/descriptor_windows.h"
#include "platform/files/fault_injection_host.h"
#include "platform/files/unique_handle.h"

namespace platform {

#ifdef QUORBAR_TEST_HOOKS
void WriteCountFile(const char* path, const std::string& text) {
  const UniqueHandle file = OpenHostName(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (!file.Valid()) return;
  // WriteFile requires a place for the byte count when its last argument, the OVERLAPPED pointer,
  // is null, so this variable must be passed although nothing reads it afterwards.
  DWORD written = 0;
  ::WriteFile(Win(file), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
#endif

}  // namespace platform
