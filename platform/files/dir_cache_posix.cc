#include "platform/files/dir_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <set>

#include "platform/files/ascii.h"
#include "platform/files/descriptor_posix.h"
#include "platform/files/file_system_kind.h"
#include "platform/files/unique_handle.h"

namespace platform {
namespace {

constexpr std::size_t kMaxDirectories = 16;

// A directory's time stamps, as far as a change of its entries moves them.
struct Stamp {
  std::int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const Stamp&) const = default;
};

std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

Stamp StampOf(const struct stat& st) { return {Ns(st.st_mtim), Ns(st.st_ctim)}; }

// One listed directory: its names by their upper-cased form.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  bool network = false;      // never trusted: listed at every lookup
  bool fine_stamps = false;  // every change after a stat moves the stamp
  bool settled = false;      // no change to come can share the stamp it was made at
  Stamp stamp;
  std::map<std::string, std::set<std::string>> names;
  // The directory kept open where it is local, so a listing afresh is a
  // rewind and a read (the identity check above says it is still the one
  // at the path).
  std::shared_ptr<DIR> open;

  void Add(std::string_view name) { names[UpperAscii(name)].emplace(name); }
};

std::list<Listing>& Listings() {
  static std::list<Listing> listings;  // most recently used first
  return listings;
}

// Lists the directory into listing; errno on failure. keep: the directory
// stays open for the next listing.
int Scan(int dir, Listing& listing, bool keep) {
  if (listing.open) {
    ::rewinddir(listing.open.get());
  } else {
    UniqueHandle readable = OwnFd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.Valid()) return errno;
    DIR* handle = ::fdopendir(Fd(readable));
    if (handle == nullptr) return errno;
    readable.Release();  // the listing's now
    listing.open.reset(handle, ::closedir);
  }
  listing.names.clear();
  errno = 0;
  while (const struct dirent* entry = ::readdir(listing.open.get())) listing.Add(entry->d_name);
  const int error = errno;
  if (!keep || error != 0) listing.open.reset();
  return error;
}

std::optional<std::string> Pick(const Listing& listing, std::string_view name) {
  auto it = listing.names.find(UpperAscii(name));
  if (it == listing.names.end()) return std::nullopt;
  return *it->second.begin();  // the smallest spelling in byte order
}

// Whether the file system gives a change that follows a stat a time stamp
// of its own (Linux's multigrain stamps, since 6.13, on these file
// systems): then a listing made after a stat is current until the stamp
// moves, however closely changes follow each other.
bool StampsEveryChange(int dir) {
  static const bool kernel = [] {
    utsname name{};
    if (::uname(&name) != 0) return false;
    int major = 0, minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 6 || (major == 6 && minor >= 13);
  }();
  if (!kernel) return false;
  struct statfs info {};
  if ((dir == AT_FDCWD ? ::statfs(".", &info) : ::fstatfs(dir, &info)) != 0) return false;
  constexpr std::array<std::uint32_t, 4> kMultigrain{
      0x01021994u,  // tmpfs
      0x0000EF53u,  // ext4
      0x58465342u,  // XFS
      0x9123683Eu,  // Btrfs
  };
  const auto magic = static_cast<std::uint32_t>(info.f_type);
  return std::find(kMultigrain.begin(), kMultigrain.end(), magic) != kMultigrain.end();
}

std::int64_t CoarseNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Ns(now);
}

}  // namespace

VariantLookup FindCaseVariant(Handle dir_handle, const std::string& host_dir,
                              std::string_view name) {
  const int dir = Fd(dir_handle);
  // Elsewhere file systems stamp changes with the coarse clock (or a finer
  // one): a change made after `now` is stamped `now` or later. So a listing
  // made after a stamp older than `now` misses no change that the stamp
  // would not show; one whose stamp is not older may share its tick with a
  // change to come, and is listed again at the next lookup.
  const std::int64_t now = CoarseNowNs();
  struct stat st {};
  if (::fstatat(dir, "", &st, AT_EMPTY_PATH) != 0 || !S_ISDIR(st.st_mode)) {
    Listing once;
    if (const int error = Scan(dir, once, false); error != 0) return {std::nullopt, error};
    return {Pick(once, name), 0};
  }
  const Stamp stamp = StampOf(st);
  std::list<Listing>& listings = Listings();
  auto it = listings.begin();
  while (it != listings.end() && !(it->device == st.st_dev && it->inode == st.st_ino)) ++it;
  if (it == listings.end()) {
    Listing listing;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.network = IsNetworkFileSystem(HostFileSystemKind(host_dir.c_str()));
    listing.fine_stamps = !listing.network && StampsEveryChange(dir);
    listings.push_front(std::move(listing));
    if (listings.size() > kMaxDirectories) listings.pop_back();
    it = listings.begin();
  } else {
    listings.splice(listings.begin(), listings, it);
    it = listings.begin();
    if (!it->network && it->settled && it->stamp == stamp) return {Pick(*it, name), 0};
  }
  if (const int error = Scan(dir, *it, !it->network); error != 0) {
    listings.erase(it);
    return {std::nullopt, error};
  }
  it->stamp = stamp;
  it->settled = it->fine_stamps || (stamp.mtime_ns < now && stamp.ctime_ns < now);
  return {Pick(*it, name), 0};
}

}  // namespace platform
