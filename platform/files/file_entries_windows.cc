// Directory entries on Windows.
#include "platform/files/file_entries.h"

#include <aclapi.h>
#include <windows.h>

#include <memory>

#include "platform/files/descriptor_windows.h"
#include "platform/files/file_entries_host.h"
#include "platform/files/unique_handle.h"

namespace platform {

bool CreateEmptyFile(const Located& at) {
  // Opened for no data at all: a watcher of the directory sees no write.
  return OpenHostName(at.host, FILE_READ_ATTRIBUTES, CREATE_NEW).Valid();
}

bool RemoveEntry(const Located& at) { return DeleteHostName(at.host); }

// The file system matches any spelling: the entry is asked for its own.
std::string EntrySpelling(const Located& at) {
  const std::wstring path = WideFromPc(at.host);
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const std::size_t separator = at.host.find_last_of("\\/");
    return separator == std::string::npos ? at.host : at.host.substr(separator + 1);
  }
  ::FindClose(search);
  return PcFromWide(found.cFileName);
}

// Whether the directory lets everyone (the Everyone group, or the
// authenticated users) delete or replace others' files in it: a DACL entry
// that grants them delete-child, or the right to add files along with the
// right to delete what is there. No DACL at all lets everyone in.
bool DirectoryOpenToEveryone(std::string_view dos_directory) {
  const Located at = LocateExisting(dos_directory.empty() ? std::string_view(".") : dos_directory);
  if (at.error != 0) return false;
  const UniqueHandle dir = OpenHostName(at.host, READ_CONTROL, OPEN_EXISTING);
  if (!dir.Valid()) return false;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(Win(dir), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, decltype(&::LocalFree)> held(descriptor, &::LocalFree);
  if (dacl == nullptr) return true;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (!::IsWellKnownSid(sid, WinWorldSid) && !::IsWellKnownSid(sid, WinAuthenticatedUserSid)) {
      continue;
    }
    const ACCESS_MASK mask = allowed->Mask;
    if ((mask & (FILE_DELETE_CHILD | GENERIC_ALL)) != 0) return true;
  }
  return false;
}

}  // namespace platform
