// DOS paths on Windows are the system's own: a drive letter is the
// system's drive, and the system resolves "." and ".." and the working
// directory. A path is located by the directory that holds its last
// component, opened, and that component's name; its host path names the
// file for the calls of the file layer. Names are matched as the file
// system matches them (without regard to letter case on NTFS and FAT).
//
// No directory part below the drive's root may be a reparse point (a
// junction or a symbolic link): the directory opened is asked for its final
// path, which must be the drive root's final path and the parts as spelled,
// so that a link planted in a shared directory leads nowhere (a missing
// path, 3). The drive's root may itself be reached through links (a mapped
// or substituted drive).
#include "platform/files/dos_path.h"

#include <windows.h>

#include <cwctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/ascii.h"
#include "platform/files/descriptor_windows.h"
#include "platform/files/dos_error.h"
#include "platform/files/host_path.h"

namespace platform {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path the system gives for an open directory, without the "\\?\"
// prefix ("\\?\UNC\server\share" becomes "\\server\share").
std::wstring FinalPath(HANDLE dir) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD got =
        ::GetFinalPathNameByHandleW(dir, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got == 0) return std::wstring();
    if (got < buffer.size()) {
      std::wstring path(buffer.data(), got);
      if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
      if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
      return path;
    }
    buffer.resize(got + 1);
  }
}

bool SameSpelling(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  return path;
}

// The length of the root of a full path: "C:\" (3), or "\\server\share\"
// (its end), or 0 when it has none the system would give.
std::size_t RootLength(const std::wstring& full) {
  if (full.size() >= 3 && full[1] == L':' && IsSeparator(full[2])) return 3;
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    std::size_t server_end = full.find_first_of(L"\\/", 2);
    if (server_end == std::wstring::npos) return 0;
    std::size_t share_end = full.find_first_of(L"\\/", server_end + 1);
    return share_end == std::wstring::npos ? full.size() : share_end + 1;
  }
  return 0;
}

UniqueHandle OpenDirectory(const std::wstring& path) {
  const HANDLE dir =
      ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) SetErrnoFromLastError();
  return OwnWin(dir);
}

// The final path of a drive's or share's root, asked once per root.
std::wstring RootFinalPath(const std::wstring& root) {
  static std::map<std::wstring, std::wstring> known;
  if (const auto it = known.find(root); it != known.end()) return it->second;
  const UniqueHandle dir = OpenDirectory(root);
  if (!dir.Valid()) return std::wstring();
  std::wstring final_path = WithoutTrailingSeparator(FinalPath(Win(dir)));
  if (!final_path.empty()) known.emplace(root, final_path);
  return final_path;
}

// Whether the open directory is the one its full path names with no
// reparse point below the root on the way.
bool ReachedWithoutLinks(HANDLE dir, const std::wstring& full) {
  const std::size_t root_length = RootLength(full);
  if (root_length == 0) return false;
  const std::wstring root_final = RootFinalPath(full.substr(0, root_length));
  const std::wstring dir_final = WithoutTrailingSeparator(FinalPath(dir));
  if (root_final.empty() || dir_final.empty()) return false;
  // A short (8.3) spelling of a part is the same directory as its long one.
  std::wstring spelled = full;
  std::vector<wchar_t> long_path(full.size() + MAX_PATH);
  const DWORD got =
      ::GetLongPathNameW(full.c_str(), long_path.data(), static_cast<DWORD>(long_path.size()));
  if (got > 0 && got < long_path.size()) spelled.assign(long_path.data(), got);
  if (RootLength(spelled) != root_length) spelled = full;
  const std::wstring below = WithoutTrailingSeparator(spelled.substr(root_length));
  if (below.empty()) return SameSpelling(dir_final, root_final);
  return SameSpelling(dir_final, root_final + L"\\" + below);
}

// The system's full path of a DOS path (the working directory, "." and
// ".." resolved as the system does), empty when it has none.
std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD got =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (got == 0) return std::wstring();
    if (got < buffer.size()) return std::wstring(buffer.data(), got);
    buffer.resize(got + 1);
  }
}

// Whether the last component of a path names the directory it is in or
// one of its own ("", "." or "..").
bool NamesADirectory(std::string_view dos_path) {
  if (dos_path.empty()) return true;
  const char last = dos_path.back();
  if (last == '\\' || last == '/' || last == ':') return true;
  const std::size_t separator = dos_path.find_last_of("\\/:");
  const std::string_view name =
      separator == std::string_view::npos ? dos_path : dos_path.substr(separator + 1);
  return name == "." || name == "..";
}

enum class Last { kExisting, kCreate, kAsSpelled };

// The name on disk of the entry at the full path, without following it:
// true with its spelling, false with errno (ENOENT when there is none).
bool SpellingOnDisk(const std::wstring& full, std::wstring& spelling) {
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(full.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return false;
  }
  ::FindClose(search);
  spelling = found.cFileName;
  return true;
}

Located Locate(std::string_view dos_path, Last how) {
  const bool for_create = how != Last::kExisting;
  Located result;
  auto fail = [&result](int code) {
    result = Located{};
    result.error = code;
    return std::move(result);
  };
  if (dos_path.empty() || dos_path.find('\0') != std::string_view::npos) {
    return fail(for_create ? kPathNotFound : kFileNotFound);
  }
  // Wildcards and the system's reserved characters name no file.
  if (dos_path.find_first_of("*?\"<>|") != std::string_view::npos) {
    return fail(for_create ? kPathNotFound : kFileNotFound);
  }
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = UpperAscii(dos_path[0]);
    if (letter < 'A' || letter > 'Z' || DriveRoot(letter).empty()) return fail(kPathNotFound);
    if (dos_path.find(':', 2) != std::string_view::npos) return fail(kPathNotFound);
  } else if (dos_path.find(':') != std::string_view::npos) {
    return fail(kPathNotFound);  // a stream name, no file of its own
  }
  const std::wstring full = FullPath(WideFromPc(dos_path));
  if (full.empty()) return fail(kPathNotFound);
  std::wstring directory = full;
  std::wstring name = L".";
  if (!NamesADirectory(dos_path)) {
    const std::size_t separator = full.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator + 1 >= full.size()) {
      return fail(kPathNotFound);
    }
    name = full.substr(separator + 1);
    directory = full.substr(0, separator + 1);
  }
  if (RootLength(directory) == 0) return fail(kPathNotFound);
  UniqueHandle dir = OpenDirectory(directory);
  if (!dir.Valid()) {
    return fail(errno == EACCES   ? kAccessDenied
                : errno == EMFILE ? kTooManyOpenFiles
                                  : kPathNotFound);
  }
  if (!ReachedWithoutLinks(Win(dir), directory)) return fail(kPathNotFound);
  if (name != L"." && how != Last::kAsSpelled) {
    std::wstring spelling;
    if (SpellingOnDisk(full, spelling)) {
      name = spelling;
    } else if (errno != ENOENT) {
      return fail(DosErrorFromErrno(errno));
    } else if (!for_create) {
      return fail(kFileNotFound);
    }
  }
  std::wstring host = WithoutTrailingSeparator(directory);
  if (name != L".") host += (IsSeparator(host.back()) ? L"" : L"\\") + name;
  if (name == L"." && RootLength(host + L"\\") == host.size() + 1) host += L"\\";
  result.host = PcFromWide(host);
  result.name = PcFromWide(name);
  auto owned = std::make_shared<const UniqueHandle>(std::move(dir));
  result.dir = owned->Get();
  result.owned_dir = std::move(owned);
  return result;
}

}  // namespace

Located LocateExisting(std::string_view dos_path) { return Locate(dos_path, Last::kExisting); }
Located LocateForCreate(std::string_view dos_path) { return Locate(dos_path, Last::kCreate); }
Located LocateAsSpelled(std::string_view dos_path) { return Locate(dos_path, Last::kAsSpelled); }
// The system looks for the name as it matches names: after a miss of the
// spelling there is no other to search for.
Located LocateForCreateAfterMiss(std::string_view dos_path) {
  return Locate(dos_path, Last::kCreate);
}
Located LocateExistingAfterMiss(std::string_view dos_path) {
  return Locate(dos_path, Last::kExisting);
}

std::string DriveRoot(char drive_letter) {
  const char letter = UpperAscii(drive_letter);
  if (letter < 'A' || letter > 'Z') return std::string();
  if ((::GetLogicalDrives() & (1u << (letter - 'A'))) == 0) return std::string();
  return std::string(1, letter) + ":\\";
}

std::string CurrentDosDirectory() {
  std::string cwd = HostWorkingDirectory();
  if (cwd.size() >= 2 && cwd[1] == ':') cwd[0] = UpperAscii(cwd[0]);
  return cwd;
}

// The working directory is always on a drive of the system's, or on a
// share, which DOS paths name as the system does.
std::optional<OffDriveDirectory> WorkingDirectoryOnNoDrive() { return std::nullopt; }

}  // namespace platform
