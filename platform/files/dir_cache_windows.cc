// Case-blind name lookup on Windows. The file systems the system serves
// match names without regard to case themselves, so the file layer asks
// this only for a directory that does not (a case-sensitive one); the
// directory is listed at each lookup.
#include "platform/files/dir_cache.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/files/ascii.h"
#include "platform/files/descriptor_windows.h"

namespace platform {

VariantLookup FindCaseVariant(Handle, const std::string& host_dir, std::string_view name) {
  std::wstring pattern = WideFromPc(host_dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {std::nullopt, 0};
    return {std::nullopt, SetErrnoFromWin32(error)};
  }
  const std::string wanted = UpperAscii(name);
  std::optional<std::string> best;
  do {
    const std::string spelling = PcFromWide(found.cFileName);
    if (spelling == "." || spelling == "..") continue;
    if (UpperAscii(spelling) == wanted && (!best || spelling < *best)) best = spelling;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return {best, 0};
}

}  // namespace platform
