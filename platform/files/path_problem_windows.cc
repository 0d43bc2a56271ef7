// The diagnoses behind the start-up errors and the configuration editor,
// on Windows: a DOS path is the system's own, so its host spelling is the
// system's full path of it, missing parts and all.
#include "platform/files/path_problem.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/ascii.h"
#include "platform/files/descriptor_windows.h"
#include "platform/files/dos_path.h"
#include "platform/files/host_io.h"

namespace platform {
namespace {

char DriveLetter(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return 0;
  const char letter = UpperAscii(dos_path[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : '\0';
}

// The full path of a DOS path, without a trailing separator unless it is
// a root.
std::string HostSpelling(std::string_view dos_path) {
  const std::wstring wide = WideFromPc(dos_path);
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD got = 0;
  for (;;) {
    got =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (got < buffer.size()) break;
    buffer.resize(got + 1);
  }
  if (got == 0) return std::string(dos_path);
  std::string host = PcFromWide(std::wstring_view(buffer.data(), got));
  while (host.size() > 3 && (host.back() == '\\' || host.back() == '/')) host.pop_back();
  return host;
}

}  // namespace

std::string DriveProblem(std::string_view dos_path) {
  const char letter = DriveLetter(dos_path);
  if (letter == 0) return {};
  if (DriveRoot(letter).empty()) return std::string(1, letter) + ": is no drive of this system";
  return {};
}

namespace {

std::string MissingDirectory(std::string_view dos_directory, std::string_view what_to_do) {
  if (std::string drive = DriveProblem(dos_directory); !drive.empty()) return drive;
  if (dos_directory.empty() || ResolveExisting(std::string(dos_directory) + "\\").error == 0) {
    return {};
  }
  return HostSpelling(dos_directory) + std::string(what_to_do);
}

}  // namespace

std::string DirectoryProblem(std::string_view dos_directory) {
  return MissingDirectory(dos_directory, " does not exist: create it");
}

std::string LookedUpDirectoryProblem(std::string_view dos_directory) {
  return MissingDirectory(dos_directory, " was not found: check the path");
}

std::string OpenProblem(std::string_view dos_path) {
  if (std::string drive = DriveProblem(dos_path); !drive.empty()) return drive;
  const std::string host = HostSpelling(dos_path);
  const HostPath found = ResolveExisting(dos_path);
  int reason = ENOENT;
  if (found.error == 0) {
    // It is there: ask the system why it does not open.
    const UniqueHandle file = OpenHostName(found.host, GENERIC_READ, OPEN_EXISTING);
    if (!file.Valid()) {
      reason = errno;
    } else {
      host_io::FileStatus st;
      if (!host_io::LookAtOpen(file.Get(), st) || st.kind != host_io::FileKind::kDirectory) {
        return {};
      }
      reason = EISDIR;
    }
  }
  return host + ": " + std::strerror(reason);
}

}  // namespace platform
