// The text file's host steps on Windows. A new version is made beside its
// target and renamed over it through its own handle: with POSIX semantics
// where the system has them (Windows 10 1607 and later on NTFS), so that
// the rename succeeds while another node has the old file open; else by
// MoveFileExW, tried again for a bounded while on a sharing violation.
#define _CRT_RAND_S
#include "platform/files/text_file.h"

#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/descriptor_windows.h"
#include "platform/files/text_file_host.h"
#include "platform/process/exit_chain.h"

namespace platform {
namespace {

constexpr std::int64_t kAppendTailBlock = 128;

// The new versions not in place yet, by their host paths; the program's
// end removes those that are left.
std::vector<std::string>& UnfinishedReplacements() {
  static std::vector<std::string> replacements;
  return replacements;
}

std::string Beside(const Located& at, const std::string& name) {
  const std::size_t separator = at.host.find_last_of("\\/");
  if (at.name == "." || separator == std::string::npos) return at.host + "\\" + name;
  return at.host.substr(0, separator + 1) + name;
}

// The rename through a handle (Windows 10 1607 and later), declared here
// as the system defines it, since not every SDK's headers do.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

bool RenameByHandle(const std::string& from, const std::string& to) {
  const UniqueHandle file = OpenHostName(from, DELETE | SYNCHRONIZE, OPEN_EXISTING);
  if (!file.Valid()) return false;
  const std::wstring target = WideFromPc(to);
  // FILE_RENAME_INFO with its flags in place of ReplaceIfExists, and the
  // name after it.
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(info, &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, target.data(), name_bytes);
  return ::SetFileInformationByHandle(Win(file), kFileRenameInfoEx, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// A reader that opened the old file without sharing its delete holds up a
// plain rename for as long as it reads: some tries, 10 ms apart.
constexpr int kRenameTries = 50;
constexpr DWORD kRenameStepMs = 10;

bool RenameByPath(const std::string& from, const std::string& to) {
  const std::wstring source = WideFromPc(from);
  const std::wstring target = WideFromPc(to);
  for (int attempt = 0; attempt < kRenameTries; ++attempt) {
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
    ::Sleep(kRenameStepMs);
  }
  SetErrnoFromLastError();
  return false;
}

}  // namespace

namespace text_file_host {

void NoteReplacement(const Located& target, const std::string& temp_name) {
  UnfinishedReplacements().push_back(Beside(target, temp_name));
  SetEndDuty(EndDuty::kReplacements, DiscardUnfinishedReplacements);
}

void ForgetReplacement(const std::string& temp_name) {
  std::vector<std::string>& all = UnfinishedReplacements();
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const std::string& path) {
                             return path.size() >= temp_name.size() &&
                                    path.compare(path.size() - temp_name.size(), temp_name.size(),
                                                 temp_name) == 0;
                           }),
            all.end());
}

UniqueHandle CreateBeside(const Located& at, std::string& temp_name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp_name = "." + at.name + ".";
    for (int i = 0; i < 6; ++i) {
      unsigned int random = 0;
      if (rand_s(&random) != 0) random = static_cast<unsigned int>(::GetTickCount64()) + i;
      temp_name += kLetters[random % (sizeof kLetters - 1)];
    }
    UniqueHandle file =
        OpenHostName(Beside(at, temp_name), GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW);
    if (file.Valid() || errno != EEXIST) return file;
  }
  errno = EEXIST;
  return UniqueHandle();
}

void RemoveBeside(const Located& at, const std::string& name) {
  static_cast<void>(DeleteHostName(Beside(at, name)));
}

bool Remove(const Located& at) { return DeleteHostName(at.host); }

bool LeadsNowhere(const Located& at) {
  const std::wstring path = WideFromPc(at.host);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  const HANDLE followed = ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (followed != INVALID_HANDLE_VALUE) {
    ::CloseHandle(followed);
    return false;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool MayWrite(const Located& at) {
  const UniqueHandle file = OpenHostName(at.host, FILE_WRITE_DATA, OPEN_EXISTING);
  if (!file.Valid()) return false;
  host_io::FileStatus st;
  return host_io::LookAtOpen(file.Get(), st) && (st.permissions & 0200) != 0;
}

std::string TrimCtrlZ(Handle file, std::int64_t size, std::int64_t& cut_at) {
  constexpr char kCtrlZ = 0x1A;
  if (size == 0) return {};
  const std::int64_t tail = std::min(size, kAppendTailBlock);
  char block[kAppendTailBlock];
  OVERLAPPED from{};
  const auto offset = static_cast<std::uint64_t>(size - tail);
  from.Offset = static_cast<DWORD>(offset);
  from.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!::ReadFile(Win(file), block, static_cast<DWORD>(tail), &n, &from) || n == 0) return {};
  for (DWORD i = 0; i < n; ++i) {
    if (block[i] == kCtrlZ) {
      if (!Truncate(file, size - tail + i)) return {};
      cut_at = size - tail + i;
      return std::string(block + i, n - i);
    }
  }
  return {};
}

long WriteOnce(Handle file, const void* data, std::size_t size) {
  // Both offsets all ones: at the file's end, whatever others appended.
  OVERLAPPED at_end{};
  at_end.Offset = 0xFFFFFFFF;
  at_end.OffsetHigh = 0xFFFFFFFF;
  DWORD written = 0;
  if (!::WriteFile(Win(file), data, static_cast<DWORD>(size), &written, &at_end)) {
    SetErrnoFromLastError();
    return -1;
  }
  return static_cast<long>(written);
}

bool SizeAndPosition(Handle file, std::int64_t& size, std::int64_t& position) {
  LARGE_INTEGER length{}, at{}, none{};
  if (!::GetFileSizeEx(Win(file), &length) ||
      !::SetFilePointerEx(Win(file), none, &at, FILE_CURRENT)) {
    SetErrnoFromLastError();
    return false;
  }
  size = length.QuadPart;
  position = at.QuadPart;
  return true;
}

// Truncating moves the file's position to its new end, where a write that
// puts back what was cut lands.
bool Truncate(Handle file, std::int64_t size) {
  LARGE_INTEGER to{};
  to.QuadPart = size;
  if (::SetFilePointerEx(Win(file), to, nullptr, FILE_BEGIN) && ::SetEndOfFile(Win(file))) {
    return true;
  }
  SetErrnoFromLastError();
  return false;
}

// The new version gets its rights from its directory's inherited ACL, as
// every file the nodes share does (a read-only target was refused before
// its new version was made).
bool TakeOwnerAndMode(Handle, const host_io::FileStatus&) { return true; }
bool TakeCreationMode(Handle, const Located&) { return true; }

bool Flush(Handle file) {
  if (::FlushFileBuffers(Win(file))) return true;
  SetErrnoFromLastError();
  return false;
}

bool RenameOver(const Located& target, const std::string& temp_name) {
  const std::string from = Beside(target, temp_name);
  return RenameByHandle(from, target.host) || RenameByPath(from, target.host);
}

// A directory's entries reach the disk with the file system's own journal;
// the system offers no flush of a directory to a user.
int SyncDirectory(const Located&) { return 0; }

}  // namespace text_file_host

void DiscardUnfinishedReplacements() {
  for (const std::string& path : UnfinishedReplacements()) {
    static_cast<void>(DeleteHostName(path));
  }
  UnfinishedReplacements().clear();
}

}  // namespace platform
