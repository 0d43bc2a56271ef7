// Case-blind name lookup in a host directory, asked when a name's exact
// spelling is not there (the usual case for lock files and empty mailboxes).
// A directory searched again and again is listed once and the listing kept
// while the directory's time stamps show no change since: a missing name
// then costs one stat of the directory, and no process gets news of the
// churn of other nodes' files. A directory that changed is listed afresh at
// its next lookup. On a network file system the time stamps come from
// another machine's clock and the mount's cache, so a listing is never
// trusted there: every lookup lists the directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/handle.h"

namespace platform {

struct VariantLookup {
  std::optional<std::string> spelling;  // the entry's name on disk, when there is one
  int error = 0;                        // errno of a directory that cannot be read
};

// The entry of the directory open as dir (its handle;
// host_dir is its host path, for nothing but its file system's kind) whose
// name equals name ignoring the case of ASCII letters; the smallest in byte
// order when several do.
VariantLookup FindCaseVariant(Handle dir, const std::string& host_dir, std::string_view name);

}  // namespace platform
