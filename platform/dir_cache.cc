#include "platform/dir_cache.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <list>
#include <map>
#include <set>

#include "platform/ascii.h"

namespace platform {
namespace {

constexpr std::size_t kMaxDirectories = 16;
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// One listed directory: its names by their upper-cased form.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  int wd = -1;
  std::map<std::string, std::set<std::string>> names;

  void Add(std::string_view name) { names[UpperAscii(name)].emplace(name); }
  void Remove(std::string_view name) {
    auto it = names.find(UpperAscii(name));
    if (it == names.end()) return;
    it->second.erase(std::string(name));
    if (it->second.empty()) names.erase(it);
  }
};

struct Cache {
  int inotify = -2;              // -2 not tried yet, -1 unavailable
  std::list<Listing> listings;   // most recently used first
};

Cache& C() {
  static Cache cache;
  return cache;
}

// A forked child shares the parent's event queue: were it to read from it,
// the parent's listings would miss those events. The child starts afresh.
void StartAfreshInChild() {
  Cache& c = C();
  if (c.inotify >= 0) ::close(c.inotify);
  c.inotify = -2;
  c.listings.clear();
}

void Forget(Cache& c, std::list<Listing>::iterator it) {
  if (c.inotify >= 0 && it->wd >= 0) ::inotify_rm_watch(c.inotify, it->wd);
  c.listings.erase(it);
}

// Applies every queued event to the listings.
void Drain(Cache& c) {
  alignas(inotify_event) char buf[8192];
  for (;;) {
    const ssize_t got = ::read(c.inotify, buf, sizeof buf);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: nothing listed can be trusted any more.
        while (!c.listings.empty()) Forget(c, c.listings.begin());
        continue;
      }
      for (auto it = c.listings.begin(); it != c.listings.end(); ++it) {
        if (it->wd != event->wd) continue;
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          if (event->mask & IN_IGNORED) it->wd = -1;  // the kernel dropped the watch itself
          Forget(c, it);
        } else if (event->len > 0 && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
          it->Add(event->name);
        } else if (event->len > 0 && (event->mask & (IN_DELETE | IN_MOVED_FROM))) {
          it->Remove(event->name);
        }
        break;
      }
    }
  }
}

// Lists the directory into listing; errno on failure.
int Scan(const std::string& dir, Listing& listing) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return errno;
  while (const struct dirent* entry = ::readdir(handle)) listing.Add(entry->d_name);
  ::closedir(handle);
  return 0;
}

std::optional<std::string> Pick(const Listing& listing, std::string_view name) {
  auto it = listing.names.find(UpperAscii(name));
  if (it == listing.names.end()) return std::nullopt;
  return *it->second.begin();  // the smallest spelling in byte order
}

}  // namespace

VariantLookup FindCaseVariant(const std::string& dir, std::string_view name) {
  Cache& c = C();
  if (c.inotify == -2) {
    c.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    static const bool registered = ::pthread_atfork(nullptr, nullptr, StartAfreshInChild) == 0;
    (void)registered;
  }
  struct stat st {};
  if (c.inotify < 0 || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Listing once;
    if (const int error = Scan(dir, once); error != 0) return {std::nullopt, error};
    return {Pick(once, name), 0};
  }
  Drain(c);
  for (auto it = c.listings.begin(); it != c.listings.end(); ++it) {
    if (it->device == st.st_dev && it->inode == st.st_ino) {
      c.listings.splice(c.listings.begin(), c.listings, it);
      return {Pick(c.listings.front(), name), 0};
    }
  }
  // Watched first, listed second: a change between the two is in the queue
  // and applied at the next lookup, so nothing is missed.
  Listing listing;
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  listing.wd = ::inotify_add_watch(c.inotify, dir.c_str(), kWatchMask);
  if (const int error = Scan(dir, listing); error != 0) {
    if (listing.wd >= 0) ::inotify_rm_watch(c.inotify, listing.wd);
    return {std::nullopt, error};
  }
  VariantLookup result{Pick(listing, name), 0};
  if (listing.wd < 0) return result;  // no watch (limit reached): nothing to keep
  c.listings.push_front(std::move(listing));
  if (c.listings.size() > kMaxDirectories) Forget(c, std::prev(c.listings.end()));
  return result;
}

}  // namespace platform
