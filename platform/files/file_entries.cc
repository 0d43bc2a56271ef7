// Directory entries by DOS name: delete, atomic create-new (lock files) and
// a search for one name. Names are matched ignoring letter case, like every
// other path of the file layer. An entry is looked at as it is, never through
// a link: a link, FIFO or device is reported as such and never taken for a
// file (deleting a link removes the link, never what it names).
#include "platform/files/file_entries.h"

#include <cerrno>
#include <optional>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/fault_injection.h"
#include "platform/files/file_entries_host.h"
#include "platform/files/host_io.h"
#include "platform/files/io_result.h"

namespace platform {

namespace {

// An existing entry and its own status (none when it cannot be looked at).
// The exact spelling is looked at first and is the answer unless it is
// missing or a link, which the lookup that follows a last link judges as
// before: a link to nothing is no entry.
Located LocateLooked(std::string_view dos_name, std::optional<host_io::FileStatus>& status) {
  status.reset();
  Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return at;
  host_io::FileStatus st;
  const bool looked = host_io::LookAt(at, st);
  if (looked && st.kind != host_io::FileKind::kLink) {
    status = st;
    return at;
  }
  const int error = looked ? 0 : errno;
  at = error == ENOENT ? LocateExistingAfterMiss(dos_name) : LocateExisting(dos_name);
  if (at.error == 0 && host_io::LookAt(at, st)) status = st;
  return at;
}

}  // namespace

void Erase(std::string_view dos_name) {
  if (int code = InjectedFileFault(dos_name)) {
    SetIoResult(code, dos_name);
    return;
  }
  std::optional<host_io::FileStatus> st;
  const Located at = LocateLooked(dos_name, st);
  if (at.error != 0) {
    SetIoResult(at.error, dos_name);
    return;
  }
  if (st && st->kind == host_io::FileKind::kDirectory) {
    SetIoResult(kAccessDenied, dos_name);
    return;
  }
  if (!RemoveEntry(at)) SetIoResult(DosErrorFromErrno(errno), dos_name);
}

namespace {

int CreateNewFileOnHost(std::string_view dos_name) {
  if (int code = InjectedFileFault(dos_name)) return code;
  const Located at = LocateForCreate(dos_name);
  if (at.error != 0) return at.error;
  if (CreateEmptyFile(at)) return kNoError;
  const int error = errno;
  if (!host_io::CreateMayHaveMetAFile(at, error)) return DosErrorFromErrno(error);
  // A directory, a link (dangling or not) or a FIFO of that name can never
  // be taken as a file: refusing it lets a locker treat it as a failed
  // creation instead of waiting forever.
  host_io::FileStatus st;
  if (!host_io::LookAt(at, st)) return error == EEXIST ? kFileExists : DosErrorFromErrno(error);
  return st.kind == host_io::FileKind::kRegular ? kFileExists : kAccessDenied;
}

}  // namespace

int CreateNewFile(std::string_view dos_name) {
  return NoteFailedFile(dos_name, CreateNewFileOnHost(dos_name));
}

bool PlainFileAsSpelled(std::string_view dos_name) {
  const Located at = LocateAsSpelled(dos_name);
  host_io::FileStatus st;
  return at.error == 0 && host_io::LookAt(at, st) && st.kind == host_io::FileKind::kRegular;
}

SpelledEntry LookAsSpelled(std::string_view dos_name) {
  const Located at = LocateAsSpelled(dos_name);
  host_io::FileStatus st;
  if (at.error != 0 || !host_io::LookAt(at, st)) return {};
  if (st.kind != host_io::FileKind::kRegular) return {SpelledEntry::Kind::kOther, 0};
  return {SpelledEntry::Kind::kPlainFile, static_cast<std::uint64_t>(st.size)};
}

bool FindEntry(std::string_view dos_name, DirEntry* entry) {
  std::optional<host_io::FileStatus> st;
  const Located at = LocateLooked(dos_name, st);
  if (at.error != 0 || !st) return false;
  if (entry) {
    using host_io::FileKind;
    entry->name = EntrySpelling(at);
    entry->directory = st->kind == FileKind::kDirectory;
    entry->volume_label = false;
    entry->special = st->kind != FileKind::kDirectory && st->kind != FileKind::kRegular;
    entry->size = st->kind == FileKind::kRegular ? static_cast<std::uint64_t>(st->size) : 0;
  }
  return true;
}

}  // namespace platform
