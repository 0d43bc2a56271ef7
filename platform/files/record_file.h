// Files of fixed-size records by DOS name (PLAYER.DAT, PCBOARD.SYS).
//
// Every open takes a regular file only and never follows a symbolic link in
// the last place of the path; a link, FIFO, device or socket of the name is
// refused with 5, like a directory, and never blocks the open.
//
// A failure is recorded as the pending I/O result (io_result.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/unique_handle.h"

namespace platform {

class RecordFile {
 public:
  enum class Access { kReadWrite, kReadOnly };
  RecordFile() = default;
  explicit RecordFile(std::string_view dos_name) { Assign(dos_name); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Assign(std::string_view dos_name);
  // Opens an existing file; the default access is read-write, as the runtime's
  // default file mode is.
  void Reset(std::size_t record_size, Access access = Access::kReadWrite);
  void Seek(std::int64_t record);
  // Reads one whole record into out (record_size bytes); a short read is 100.
  void Read(void* out);
  std::int64_t FileSizeInRecords();
  void Close();
  bool IsOpen() const { return fd_.Valid(); }

 private:
  std::string name_;
  UniqueHandle fd_;
  std::size_t record_size_ = 128;
};

}  // namespace platform
