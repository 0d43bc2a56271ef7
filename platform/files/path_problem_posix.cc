// The diagnoses behind the start-up errors and the configuration editor.
// A path is walked one component at a time: the deepest part that resolves
// gives the host spelling, the first part that does not is what is missing.
#include "platform/files/path_problem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/ascii.h"
#include "platform/files/descriptor_posix.h"
#include "platform/files/dos_path.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char DriveLetter(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return 0;
  const char letter = UpperAscii(dos_path[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : '\0';
}

std::string DriveSetting(char letter) { return std::string("QUORBAR_DRIVE_") + letter; }

bool IsHostDirectory(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host path of a DOS path whose last parts may be missing: the deepest
// part that resolves, then the rest as spelled.
std::string HostSpelling(std::string_view dos_path) {
  std::vector<std::size_t> ends;  // where each component after the drive ends
  const std::size_t after_drive = DriveLetter(dos_path) != 0 ? 2 : 0;
  bool in_component = false;
  for (std::size_t i = after_drive; i < dos_path.size(); ++i) {
    if (IsSeparator(dos_path[i])) {
      if (in_component) ends.push_back(i);
      in_component = false;
    } else {
      in_component = true;
    }
  }
  if (in_component) ends.push_back(dos_path.size());
  std::string host;
  std::size_t resolved = after_drive;  // length of the DOS prefix that resolves
  for (std::size_t k = 0; k < ends.size(); ++k) {
    const HostPath found = ResolveExisting(dos_path.substr(0, ends[k]));
    if (found.error != 0) break;
    host = found.host;
    resolved = ends[k];
  }
  if (resolved == after_drive) {
    // Nothing below the base resolves: start from the base itself.
    const std::string_view base =
        DriveLetter(dos_path) != 0 ? dos_path.substr(0, 2) : std::string_view(".");
    host = ResolveExisting(std::string(base) + (DriveLetter(dos_path) != 0 ? "\\" : "")).host;
  }
  // A path below the current directory is shown from the host's root.
  if (host.empty() || host.front() != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) {
      if (host.starts_with("./")) host.erase(0, 2);
      host = host.empty() || host == "." ? std::string(cwd) : std::string(cwd) + "/" + host;
    }
  }
  std::string rest(dos_path.substr(resolved));
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return host;
  return host.empty() || host.back() == '/' ? host + rest : host + "/" + rest;
}

}  // namespace

std::string DriveProblem(std::string_view dos_path) {
  const char letter = DriveLetter(dos_path);
  if (letter == 0) return {};
  const std::string root = DriveRoot(letter);
  if (root.empty()) {
    return std::string(1, letter) + ": is not set up: set " + DriveSetting(letter) +
           " to its host directory";
  }
  if (!IsHostDirectory(root)) {
    return std::string(1, letter) + ": is " + DriveSetting(letter) + "=" + root +
           ", which does not exist";
  }
  return {};
}

namespace {

// The drive's problem, else the missing directory followed by what to do.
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
    const int fd = ::open(found.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      reason = errno;
    } else {
      struct stat st {};
      const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
      ::close(fd);
      if (!directory) return {};
      reason = EISDIR;
    }
  }
  return host + ": " + std::strerror(reason);
}

}  // namespace platform
