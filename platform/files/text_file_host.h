// The text file's steps on the host, each done by the system's own calls:
// the new version of a replaced file beside it and its move into place, the
// Ctrl-Z trim of a file appended to and the taking back of a failed append.
// Shared by text_file.cc and implemented once per system. A step that fails
// leaves errno set, as the host_io calls do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/handle.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_handle.h"

namespace platform::text_file_host {

// Notes a new version not yet in place (its directory and its name there),
// so that the program's end removes it; forgets one put in place or removed.
void NoteReplacement(const Located& target, const std::string& temp_name);
void ForgetReplacement(const std::string& temp_name);

// A new file beside the located one, ".NAME.xxxxxx" with six random
// characters, created exclusively, open to its owner only until it is put
// in place, never through a link; temp_name gets its name.
UniqueHandle CreateBeside(const Located& at, std::string& temp_name);
// Removes a name in the located file's directory; a failure is not told.
void RemoveBeside(const Located& at, const std::string& name);
// Removes the located name: false with errno when it cannot.
[[nodiscard]] bool Remove(const Located& at);

// Whether the located name is a link that leads to nothing (no file there
// once it is followed).
bool LeadsNowhere(const Located& at);
// Whether this user may write the located file (the name itself, not
// followed).
bool MayWrite(const Located& at);

// Drops a Ctrl-Z end mark in the last block of a file of the given size;
// returns what it cut off (empty when nothing) and where (cut_at).
std::string TrimCtrlZ(Handle file, std::int64_t size, std::int64_t& cut_at);
// One write of the data at the file's end: the count written, or -1.
[[nodiscard]] long WriteOnce(Handle file, const void* data, std::size_t size);
// The open file's size and its read and write position.
[[nodiscard]] bool SizeAndPosition(Handle file, std::int64_t& size, std::int64_t& position);
[[nodiscard]] bool Truncate(Handle file, std::int64_t size);

// The new version takes the old file's owner, group and mode (as far as
// this user may give them), or a new file's shared mode in the target's
// directory; then it is flushed to the disk.
[[nodiscard]] bool TakeOwnerAndMode(Handle file, const host_io::FileStatus& old);
[[nodiscard]] bool TakeCreationMode(Handle file, const Located& target);
[[nodiscard]] bool Flush(Handle file);
// Renames the new version over the target: false with errno when it cannot.
[[nodiscard]] bool RenameOver(const Located& target, const std::string& temp_name);
// Makes a rename in the target's directory reach the disk: 0, or the errno
// of a flush that failed (a directory this user may not read, and a file
// system that cannot flush one, are left to the system).
int SyncDirectory(const Located& target);

}  // namespace platform::text_file_host
