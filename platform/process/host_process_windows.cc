// The process on Windows: the image's base from its module handle (which
// is the address it was loaded at, wherever the system placed it), the end
// through the runtime's _exit (no atexit handler, no destructor), and the
// arguments from the command line the system keeps in UTF-16, split by
// the system's own rules and converted to code page 437 (a character the
// PC has not becomes "?").
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <stdlib.h>

#include "platform/process/host_process.h"

namespace platform::host_process {
namespace {

std::string Cp437(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(437, 0, text, -1, nullptr, 0, "?", nullptr);
  if (size <= 1) return std::string();
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(437, 0, text, -1, out.data(), size, "?", nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

}  // namespace

std::uintptr_t LoadBase() { return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)); }

void End(int code) { ::_exit(code); }

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = argv == __argv ? ::CommandLineToArgvW(::GetCommandLineW(), &count) : nullptr;
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) arguments.push_back(Cp437(wide[i]));
    ::LocalFree(wide);
    return arguments;
  }
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  return arguments;
}

}  // namespace platform::host_process
