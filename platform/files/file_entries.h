// Directory entries by DOS name: delete, atomic create-new, plain-file
// look-ups, a search for one name and the openness of a directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Deletes a file; a failure is recorded as the I/O result (2, 3, 5).
void Erase(std::string_view dos_name);

// Creates an empty file only when no file of that name exists (atomic
// create-new), opened read-only and closed at once, so that watchers of the
// directory see no written file. Returns 0, kFileExists when the name is
// taken by a regular file, 5 when anything else has the name (a directory, a
// link, a FIFO: no file can ever be created there), or another DOS code;
// sets no I/O result (the caller decides).
[[nodiscard]] int CreateNewFile(std::string_view dos_name);

// Whether a plain file of exactly that spelling is there (no link, FIFO or
// directory): for a name that every node spells alike and that is usually
// missing (a rescan signal), so that a miss costs one look at the name and
// no search of a busy directory for other spellings.
bool PlainFileAsSpelled(std::string_view dos_name);
// The same one look, for a name that must be a plain file when it is there
// at all: what is there, and a plain file's size.
struct SpelledEntry {
  enum class Kind {
    kNone,
    kPlainFile,
    kOther
  } kind = Kind::kNone;  // kOther: a directory, FIFO, link
  std::uint64_t size = 0;
};
SpelledEntry LookAsSpelled(std::string_view dos_name);

// A directory search for one name (no wildcards), letter case ignored.
struct DirEntry {
  std::string name;  // as spelled on disk
  bool directory = false;
  bool volume_label = false;  // never true on this host
  // A symbolic link (even to a file), FIFO, device or socket: an entry, but
  // no file a DOS program could use.
  bool special = false;
  std::uint64_t size = 0;
};
// True when the directory (empty: the current one) may be written by every
// user and lacks the sticky bit, so that anyone may delete or replace the
// files of others in it. False when it cannot be looked at.
bool DirectoryOpenToEveryone(std::string_view dos_directory);

// True when an entry of that name exists (any attributes; a link is looked at
// itself, not followed). Sets no I/O result.
bool FindEntry(std::string_view dos_name, DirEntry* entry = nullptr);

}  // namespace platform
