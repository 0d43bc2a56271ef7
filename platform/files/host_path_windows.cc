// Host paths on Windows: the system's own, either separator taken, in the
// PC's character set above the platform and UTF-16 below it.
#include "platform/files/host_path.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/files/descriptor_windows.h"
#include "platform/files/dos_error.h"
#include "platform/text/cp437.h"

namespace platform {
namespace {

std::string& KnownWorkingDirectory() {
  static std::string cwd;
  return cwd;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path that names its drive's root or a share, or starts at a root.
bool IsAbsolute(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

}  // namespace

std::wstring WideFromPc(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  // ASCII is itself; the upper half is the PC's characters.
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    wide.push_back(static_cast<wchar_t>(byte < 0x80 ? char32_t{byte} : Cp437CodePoint(byte)));
  }
  return wide;
}

std::string PcFromWide(std::wstring_view text) {
  std::string pc;
  pc.reserve(text.size());
  for (const wchar_t c : text) {
    if (c < 0x80) {
      pc.push_back(static_cast<char>(c));
      continue;
    }
    const auto byte = Cp437FromCodePoint(static_cast<char32_t>(c));
    pc.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return pc;
}

std::string HostWorkingDirectory() {
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::string();
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD got = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (got == 0 || got >= buffer.size()) return std::string();
  std::string cwd = PcFromWide(std::wstring_view(buffer.data(), got));
  // A root keeps its separator; any other directory is spelled without one.
  if (cwd.size() > 3 && IsSeparator(cwd.back())) cwd.pop_back();
  return cwd;
}

int ChangeWorkingDirectory(std::string_view host_directory) {
  const std::wstring path = WideFromPc(host_directory);
  if (::SetCurrentDirectoryW(path.c_str())) {
    KnownWorkingDirectory().clear();
    return kNoError;
  }
  return ::GetLastError() == ERROR_ACCESS_DENIED ? kAccessDenied : kPathNotFound;
}

std::string AbsoluteHostPath(const std::string& host_path) {
  if (IsAbsolute(host_path)) return host_path;
  std::string& cwd = KnownWorkingDirectory();
  if (cwd.empty()) cwd = HostWorkingDirectory();
  if (cwd.empty()) return host_path;
  std::string_view rest(host_path);
  while (rest.size() >= 2 && rest[0] == '.' && IsSeparator(rest[1])) rest.remove_prefix(2);
  if (rest.empty() || rest == ".") return cwd;
  // "\dir" is the working drive's root, "X:name" is left to the system.
  if (IsSeparator(rest[0])) return cwd.substr(0, 2) + std::string(rest);
  if (rest.size() >= 2 && rest[1] == ':') return std::string(rest);
  return (IsSeparator(cwd.back()) ? cwd : cwd + "\\") + std::string(rest);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
  }
  // The separator after a drive ("C:\") belongs to the root.
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace platform
