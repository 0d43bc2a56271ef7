// DOS paths: what every system's resolver shares (the directories vouched
// for by a ring, the host path of what was located).
#include "platform/files/dos_path.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// The directories vouched for since the last wait: a node's bells live in
// one or two directories.
std::vector<Identity>& Vouched() {
  static std::vector<Identity> vouched;
  return vouched;
}

HostPath HostPathOf(Located located) { return {std::move(located.host), located.error}; }

}  // namespace

HostPath ResolveExisting(std::string_view dos_path) { return HostPathOf(LocateExisting(dos_path)); }

HostPath ResolveForCreate(std::string_view dos_path) {
  return HostPathOf(LocateForCreate(dos_path));
}

HostPath ResolveAsSpelled(std::string_view dos_path) {
  return HostPathOf(LocateAsSpelled(dos_path));
}

void VouchForDirectory(std::uint64_t device, std::uint64_t inode) {
  std::vector<Identity>& vouched = Vouched();
  const Identity identity{device, inode};
  if (std::find(vouched.begin(), vouched.end(), identity) == vouched.end()) {
    vouched.push_back(identity);
  }
}

void ClearVouchedDirectories() { Vouched().clear(); }

bool DirectoryIsVouchedFor(std::uint64_t device, std::uint64_t inode) {
  const std::vector<Identity>& vouched = Vouched();
  return std::find(vouched.begin(), vouched.end(), Identity{device, inode}) != vouched.end();
}

}  // namespace platform
