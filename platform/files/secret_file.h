// A file that holds a secret (a password): judged by what was opened, never
// by a look at its name before the open. The name is opened once, a link in
// its last place is not followed, and the owner, the mode and the kind of
// the opened file are taken from its descriptor; the secret is read from
// that same descriptor, so the file judged is the file read.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files/handle.h"

namespace platform {

enum class SecretFileStatus {
  kRead,          // the first line was read
  kUnreadable,    // missing, not readable, or empty
  kNotRegular,    // a FIFO, a directory, a device
  kTooLong,       // a first line longer than kMaxSecretLine
  kLink,          // the name is a symbolic link
  kOpenToOthers,  // its group or others have a right to it
  kForeignOwner,  // it belongs to a user who is not the reader
};

struct SecretFileLine {
  SecretFileStatus status = SecretFileStatus::kUnreadable;
  std::string line;  // the first line without its line end (kRead only)
};

// The first line of the file at the host path. The file must be regular,
// with no right for its group or others (any mode bit outside the owner's
// refuses it), and belong to the reading process's user or to root; a
// reader running as root may read any user's file. A first line longer
// than kMaxSecretLine is refused, and no more than that is read.
[[nodiscard]] SecretFileLine ReadSecretFileLine(const std::string& path);

// What ReadSecretFileLine decides about a regular file from its permission
// bits and its owner's user id, for a reader of that user id: kRead when it
// may be read.
SecretFileStatus JudgeSecretFile(unsigned mode, unsigned owner, unsigned reader);

// The first line of a file opened and judged fit to be read: kRead with
// the line, or kUnreadable for a failed read, an empty file or a first
// line longer than kMaxSecretLine.
[[nodiscard]] SecretFileLine ReadSecretLine(Handle file);

inline constexpr std::size_t kMaxSecretLine = 65535;

}  // namespace platform
