// Case-blind name lookup in a host directory. A directory that is searched
// again and again (the chat files' directory, LORD's) is listed once and then
// kept current from inotify events, so a name that is missing — the usual
// case for lock files and empty mailboxes — costs one read of the event queue
// instead of a scan of the whole directory. Where inotify is not to be had,
// every lookup scans.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct VariantLookup {
  std::optional<std::string> spelling;  // the entry's name on disk, when there is one
  int error = 0;                        // errno of a directory that cannot be read
};

// The entry of host directory dir whose name equals name ignoring the case of
// ASCII letters; the smallest in byte order when several do.
VariantLookup FindCaseVariant(const std::string& dir, std::string_view name);

}  // namespace platform
