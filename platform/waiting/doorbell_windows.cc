// Doorbells on Windows: a named manual-reset event per watched file, named
// after its directory's identity (the volume's serial number and the
// directory's file number) and the file's name in upper case, so that
// every spelling of the path and every drive mapping meet at the same
// event. The event lives in the machine's global namespace, so that nodes
// in other sessions (a service's, a sysop's) meet there too; its DACL
// lets ring only those the directory's DACL lets write there (and the
// owner), as the POSIX bell takes the directory's write bits.
//
// The system removes an event once its last handle is closed: a bell left
// by a process that is gone is gone with it. A ringer opens the event,
// sets it and closes it at once, so that it never keeps a bell alive for
// a new owner; an owner that finds the event already there (another live
// process holds it) leaves the file to its fall-back check.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/ascii.h"
#include "platform/files/dos_path.h"
#include "platform/files/host_path.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/doorbell.h"
#include "platform/waiting/win32_handle.h"

namespace platform {
namespace {

struct Split {
  std::string directory;
  std::string name;
};

Split SplitPath(std::string_view dos_path) {
  const std::size_t cut = dos_path.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {std::string(), std::string(dos_path)};
  return {std::string(dos_path.substr(0, cut + 1)), std::string(dos_path.substr(cut + 1))};
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
  }
  return wide;
}

// A directory that holds bells: its identity, and the handle it was known
// by (kept by an owner, for the rights of its bells).
struct BellDirectory {
  std::uint64_t volume = 0;
  std::uint64_t number = 0;
};

// Opens the directory of a DOS path's directory part (reached as every
// file is: beneath its drive, through no link), for its identity and its
// security; nullptr when it is none.
HANDLE OpenDirectory(const std::string& dos_directory) {
  std::string directory = dos_directory;
  // "D:\\" names a root; "D:\\CHAT\\" a directory: located without the separator.
  if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/') &&
      directory[directory.size() - 2] != ':') {
    directory.pop_back();
  }
  const Located at =
      LocateExisting(directory.empty() ? std::string_view(".") : std::string_view(directory));
  if (at.error != 0) return nullptr;
  const HANDLE handle =
      ::CreateFileW(Wide(AbsoluteHostPath(at.host)).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  return handle;
}

std::optional<BellDirectory> Identify(HANDLE directory) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(directory, &info) == 0) return std::nullopt;
  BellDirectory dir;
  dir.volume = info.dwVolumeSerialNumber;
  dir.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return dir;
}

// The bell's event name: the directory's identity and the file's name in
// upper case (hashed where it is longer than a DOS name can be, so that a
// name always fits the system's limit and holds no separator).
std::wstring BellName(const BellDirectory& dir, const std::string& name) {
  std::string file = UpperAscii(name);
  if (file.size() > 64 || file.find_first_of("\\/") != std::string::npos) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    char hashed[17];
    std::snprintf(hashed, sizeof hashed, "%016llx", static_cast<unsigned long long>(hash));
    file = hashed;
  }
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "Global\\QuorbarBell.%08llx.%016llx.",
                static_cast<unsigned long long>(dir.volume),
                static_cast<unsigned long long>(dir.number));
  return Wide(prefix + file);
}

// The current user's SID, copied.
std::vector<unsigned char> UserSid() {
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::vector<unsigned char> sid;
  if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(user);
    sid.assign(bytes, bytes + ::GetLengthSid(user));
  }
  ::CloseHandle(token);
  return sid;
}

// What lets a principal add a file to a directory.
constexpr ACCESS_MASK kWritesDirectory = FILE_ADD_FILE | GENERIC_WRITE | GENERIC_ALL;
constexpr ACCESS_MASK kRings = EVENT_MODIFY_STATE | SYNCHRONIZE;

// The bell's DACL: those the directory's DACL denies writing are denied the
// ring, those it lets write may ring, and the owner has the event whole.
// Empty when the directory has no DACL to follow (the bell then takes the
// creator's default security).
std::vector<unsigned char> BellAcl(HANDLE directory) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(directory, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<unsigned char> acl;
  std::vector<unsigned char> user = UserSid();
  if (dacl != nullptr && !user.empty()) {
    // Each entry taken is no larger than the directory's it comes from.
    const auto size =
        static_cast<DWORD>(sizeof(ACL) + dacl->AclSize + sizeof(ACCESS_ALLOWED_ACE) + user.size());
    acl.assign(size, 0);
    auto* out = reinterpret_cast<PACL>(acl.data());
    bool built = ::InitializeAcl(out, size, ACL_REVISION) != 0 &&
                 ::AddAccessAllowedAce(out, ACL_REVISION, EVENT_ALL_ACCESS, user.data()) != 0;
    // Denials first, as the system reads an ACL in order.
    for (const BYTE type : {BYTE{ACCESS_DENIED_ACE_TYPE}, BYTE{ACCESS_ALLOWED_ACE_TYPE}}) {
      for (DWORD i = 0; built && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (::GetAce(dacl, i, &ace) == 0) continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != type || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        // Allowed and denied entries are laid out alike: mask, then the SID.
        const auto* entry = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if ((entry->Mask & kWritesDirectory) == 0) continue;
        const PSID sid = const_cast<DWORD*>(&entry->SidStart);
        built = type == ACCESS_DENIED_ACE_TYPE
                    ? ::AddAccessDeniedAce(out, ACL_REVISION, kRings, sid) != 0
                    : ::AddAccessAllowedAce(out, ACL_REVISION, kRings, sid) != 0;
      }
    }
    if (!built) acl.clear();
  }
  ::LocalFree(descriptor);
  return acl;
}

// A bell this process opened.
struct OwnBell {
  HANDLE event = nullptr;
  BellDirectory dir;
};

std::vector<OwnBell>& Own() {
  static std::vector<OwnBell> own;
  return own;
}

// Directories a ringer keeps the identity of at most; past this many, the
// rest are looked up at every ring.
constexpr std::size_t kSenderDirectories = 64;

// What a DOS directory names depends on the drive's mapping and, unless it
// starts at a drive's root, on the working directory: the key holds what
// it depends on, so that a ring after a change of directory goes to the
// new one.
std::string SenderKey(const std::string& dos_directory) {
  const bool from_a_root = dos_directory.size() >= 3 && dos_directory[1] == ':' &&
                           (dos_directory[2] == '\\' || dos_directory[2] == '/');
  const std::string base = from_a_root ? DriveRoot(dos_directory[0]) : AbsoluteHostPath(".");
  return base + '\0' + dos_directory;
}

std::map<std::string, std::optional<BellDirectory>>& SenderDirectories() {
  static std::map<std::string, std::optional<BellDirectory>> dirs;
  return dirs;
}

std::optional<BellDirectory> LookUp(const std::string& dos_directory) {
  const HANDLE handle = OpenDirectory(dos_directory);
  if (handle == nullptr) return std::nullopt;
  std::optional<BellDirectory> dir = Identify(handle);
  ::CloseHandle(handle);
  return dir;
}

}  // namespace

Handle OpenDoorbell(std::string_view dos_path) {
  const Split split = SplitPath(dos_path);
  if (split.name.empty()) return Handle();
  const HANDLE directory = OpenDirectory(split.directory);
  if (directory == nullptr) return Handle();
  const std::optional<BellDirectory> dir = Identify(directory);
  std::vector<unsigned char> acl = BellAcl(directory);
  ::CloseHandle(directory);
  if (!dir) return Handle();
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = FALSE;
  if (!acl.empty() && ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      ::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE)) {
    attributes.lpSecurityDescriptor = &descriptor;
  }
  const HANDLE event = ::CreateEventW(&attributes, TRUE, FALSE, BellName(*dir, split.name).c_str());
  if (event == nullptr) return Handle();
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(event);  // another live process holds this bell
    return Handle();
  }
  Own().push_back({event, *dir});
  SetEndDuty(EndDuty::kDoorbells, RemoveDoorbells);
  return FromWin32(event);
}

void DrainDoorbell(Handle bell) {
  const HANDLE event = Win32(bell);
  if (::WaitForSingleObject(event, 0) != WAIT_OBJECT_0) return;
  ::ResetEvent(event);
  for (const OwnBell& own : Own()) {
    if (own.event == event) VouchForDirectory(own.dir.volume, own.dir.number);
  }
}

void RingDoorbell(std::string_view dos_path) {
  const Split split = SplitPath(dos_path);
  if (split.name.empty()) return;
  auto& dirs = SenderDirectories();
  const std::string key = SenderKey(split.directory);
  std::optional<BellDirectory> dir;
  if (const auto known = dirs.find(key); known != dirs.end()) {
    dir = known->second;
  } else {
    dir = LookUp(split.directory);
    if (dirs.size() < kSenderDirectories) dirs.emplace(key, dir);
  }
  if (!dir) return;
  // Nobody has it open, or this process may not ring it: done.
  const HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, BellName(*dir, split.name).c_str());
  if (event == nullptr) return;
  ::SetEvent(event);
  ::CloseHandle(event);
}

void RemoveDoorbells() {
  for (const OwnBell& own : Own()) ::CloseHandle(own.event);
  Own().clear();
}

}  // namespace platform
