// Lock files: the rules every system's implementation shares (which file a
// taken lock still is, how long a new lock cannot have been broken, the
// token a taker writes) and the steps each system does with its own calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dos_path.h"
#include "platform/files/file_system_kind.h"
#include "platform/files/host_io.h"
#include "platform/files/lock_files.h"
#include "platform/files/unique_handle.h"

namespace platform::lock_host {

// A lock this process holds: the open file that carries its mark.
struct HeldLock {
  std::string dos_name;
  Located at;
  UniqueHandle fd;
  FileSystemKind kind = FileSystemKind::kLocal;
  host_io::FileStatus own;  // as taken, after the mark
  std::chrono::steady_clock::time_point created_before;
};
std::vector<HeldLock>& Held();

// Whether the located name still names the file of that status.
bool NamesFile(const Located& at, const host_io::FileStatus& file);
// Whether a lock file, whose status own was taken after its mark, is still
// the one at its name.
bool StillNamed(const Located& at, const host_io::FileStatus& own, FileSystemKind kind);
// Whether a lock created after created_before is too young to have been
// broken by any node.
bool StillYoung(std::chrono::steady_clock::time_point created_before);
// What the name holds after a create-new said it was taken: kFileExists,
// or kAccessDenied for what is no plain file.
int TakenBy(const Located& at);
// The token of one take of one lock: the process and 64 random bits.
std::string TokenText(long process, std::uint64_t random);

// The system's own steps; each hands back a DOS code as the host answers.
int TakeOnHost(std::string_view dos_name);
int ReleaseOnHost(std::string_view dos_name);
BreakResult BreakOnHost(std::string_view dos_name, const LockProbe& probed,
                        const std::string& token, int* error);

}  // namespace platform::lock_host
