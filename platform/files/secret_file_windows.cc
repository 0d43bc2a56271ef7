// Secret files on Windows: one open, judged by the ACL of the file that
// was opened. The owner must be the reader (or the system, or the
// administrators, who may read any file anyway), and no entry of its DACL
// may allow anyone else in: only the owner, the system and the
// administrators. A reparse point in the last place is refused as a link.
#include "platform/files/secret_file.h"

#include <aclapi.h>
#include <windows.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/files/descriptor_windows.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_handle.h"

namespace platform {
namespace {

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// The user the process runs as.
std::vector<unsigned char> ProcessUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool got = size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
  ::CloseHandle(token);
  if (!got) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  std::vector<unsigned char> copy(::GetLengthSid(sid));
  if (!::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
  return copy;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != 0; }

bool IsSystemOrAdministrators(PSID sid) {
  return IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid);
}

SecretFileStatus JudgeByAcl(HANDLE file) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return SecretFileStatus::kUnreadable;
  }
  const std::unique_ptr<void, LocalFreer> held(descriptor);
  std::vector<unsigned char> reader = ProcessUser();
  if (reader.empty() || owner == nullptr) return SecretFileStatus::kUnreadable;
  const bool reader_owns = ::EqualSid(owner, reader.data()) != 0;
  if (!reader_owns && !IsSystemOrAdministrators(owner)) return SecretFileStatus::kForeignOwner;
  // No DACL at all lets everyone in.
  if (dacl == nullptr) return SecretFileStatus::kOpenToOthers;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) return SecretFileStatus::kUnreadable;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // a denial lets nobody in
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (::EqualSid(sid, owner) || IsSystemOrAdministrators(sid) ||
        IsWellKnown(sid, WinCreatorOwnerSid)) {
      continue;
    }
    return SecretFileStatus::kOpenToOthers;
  }
  return SecretFileStatus::kRead;
}

}  // namespace

SecretFileLine ReadSecretFileLine(const std::string& path) {
  SecretFileLine result;
  const UniqueHandle file = OpenHostName(path, GENERIC_READ | READ_CONTROL, OPEN_EXISTING);
  if (!file.Valid()) return result;
  host_io::FileStatus st;
  if (!host_io::LookAtOpen(file.Get(), st)) return result;
  if (st.kind == host_io::FileKind::kLink) return {SecretFileStatus::kLink, {}};
  if (st.kind != host_io::FileKind::kRegular) return {SecretFileStatus::kNotRegular, {}};
  result.status = JudgeByAcl(Win(file));
  if (result.status != SecretFileStatus::kRead) return result;
  return ReadSecretLine(file.Get());
}

}  // namespace platform
