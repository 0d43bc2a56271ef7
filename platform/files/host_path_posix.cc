/*
 * Makes host paths absolute against a remembered working directory, which a successful chdir
 * empties and the next relative path fills again through getcwd.
 */
#include "platform/files/host_path.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/dos_error.h"

namespace platform {
namespace {

// The working directory as AbsoluteHostPath knows it: empty until it is
// needed, and again after the program changed it.
std::string& KnownWorkingDirectory() {
  static std::string cwd;
  return cwd;
}

}  // namespace

std::string HostWorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  // ERANGE means the buffer is too short, so it doubles and asks again; any other failure gives
  // the empty string.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

int ChangeWorkingDirectory(std::string_view host_directory) {
  const std::string path(host_directory);
  if (::chdir(path.c_str()) == 0) {
    // Emptied rather than set to path, which may be relative.
    KnownWorkingDirectory().clear();
    return kNoError;
  }
  return errno == EACCES || errno == EPERM ? kAccessDenied : kPathNotFound;
}

std::string AbsoluteHostPath(const std::string& host_path) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  std::string& cwd = KnownWorkingDirectory();
  if (cwd.empty()) cwd = HostWorkingDirectory();
  // A failed lookup leaves the cache empty, so the next call asks again.
  if (cwd.empty()) return host_path;
  std::string_view rest(host_path);
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest.empty() || rest == ".") return cwd;
  // In "/srv", "././a/../b" becomes "/srv/a/../b": only leading "./" goes, ".." stays.
  return (cwd == "/" ? cwd : cwd + "/") + std::string(rest);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", not an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace platform
