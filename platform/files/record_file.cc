// Files of fixed-size records, read whole records at a time. Reset opens
// read-write unless asked otherwise, so a read-only file refuses with 5 just
// as the runtime's default file mode did. Only a regular file is opened, never
// through a link (host_io::OpenRegular).
#include "platform/files/record_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/fault_injection.h"
#include "platform/files/host_io.h"
#include "platform/files/io_result.h"

namespace platform {

namespace {

// What every operation on an open record file checks first: no failure
// pending, the file open, no fault injected by a test. False when the
// operation must not go on (the I/O result then says why).
bool ReadyForOperation(const UniqueHandle& fd, const std::string& name) {
  if (PendingIoResult() != 0) return false;
  if (!fd.Valid()) {
    SetIoResult(kFileNotOpen, name);
    return false;
  }
  if (int code = InjectedFileFault(name)) {
    SetIoResult(code, name);
    return false;
  }
  return true;
}

}  // namespace

void RecordFile::Assign(std::string_view dos_name) {
  fd_.Reset();
  name_.assign(dos_name);
}

void RecordFile::Reset(std::size_t record_size, Access access) {
  fd_.Reset();
  record_size_ = record_size == 0 ? 1 : record_size;
  if (PendingIoResult() != 0) return;
  if (int code = InjectedFileFault(name_)) {
    SetIoResult(code, name_);
    return;
  }
  const Located at = LocateExisting(name_);
  if (at.error != 0) {
    SetIoResult(at.error, name_);
    return;
  }
  host_io::Opened opened = host_io::OpenRegular(
      at, access == Access::kReadWrite ? O_RDWR : O_RDONLY, host_io::Missing::kFail);
  if (!opened.fd.Valid()) {
    SetIoResult(opened.error, name_);
    return;
  }
  fd_ = std::move(opened.fd);
}

void RecordFile::Seek(std::int64_t record) {
  if (!ReadyForOperation(fd_, name_)) return;
  if (record < 0) {
    SetIoResult(kReadPastEnd, name_);
    return;
  }
  const std::int64_t offset = record * static_cast<std::int64_t>(record_size_);
  if (!host_io::SeekTo(fd_.Get(), offset)) SetIoResult(DosErrorFromErrno(errno), name_);
}

void RecordFile::Read(void* out) {
  if (!ReadyForOperation(fd_, name_)) return;
  auto* bytes = static_cast<char*>(out);
  std::size_t got = 0;
  while (got < record_size_) {
    long n = host_io::ReadSome(fd_.Get(), bytes + got, record_size_ - got);
    if (n < 0) {
      SetIoResult(host_io::ReadErrorCode(errno), name_);
      return;
    }
    if (n == 0) {
      SetIoResult(kReadPastEnd, name_);
      return;
    }
    got += static_cast<std::size_t>(n);
  }
}

std::int64_t RecordFile::FileSizeInRecords() {
  if (PendingIoResult() != 0) return 0;
  if (!fd_.Valid()) {
    SetIoResult(kFileNotOpen, name_);
    return 0;
  }
  host_io::FileStatus st;
  if (!host_io::LookAtOpen(fd_.Get(), st)) {
    SetIoResult(DosErrorFromErrno(errno), name_);
    return 0;
  }
  return st.size / static_cast<std::int64_t>(record_size_);
}

void RecordFile::Close() {
  if (!fd_.Valid()) {
    SetIoResult(kFileNotOpen, name_);
    return;
  }
  int code = InjectedFileFault(name_);
  fd_.Reset();
  if (code != 0) SetIoResult(code, name_);
}

}  // namespace platform
