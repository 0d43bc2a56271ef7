// Text files by DOS name, read and written as the runtime does.
//
// Every open takes a regular file only and never follows a symbolic link in
// the last place of the path; a link, FIFO, device or socket of the name is
// refused with 5, like a directory, and never blocks the open.
//
// Text files end lines in CR LF when written; reading accepts CR LF, LF or
// CR, stops at a Ctrl-Z, cuts a line at the caller's maximum and skips the
// rest of it, and reads an empty line past the end of the file.
//
// A failure is recorded as the pending I/O result (io_result.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/dos_path.h"
#include "platform/files/unique_handle.h"

namespace platform {

class TextFile {
 public:
  TextFile() = default;
  explicit TextFile(std::string_view dos_name) { Assign(dos_name); }
  ~TextFile();  // releases a host handle still open, without an I/O result
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void Assign(std::string_view dos_name);
  void Reset();    // open for reading
  void Rewrite();  // create or truncate, for writing
  void Append();   // open for writing at the end; 2 when the file is missing
  // Open for writing at the end; a missing file is created as it is spelled
  // (another spelling of the name is not looked for). Nothing that is there
  // is ever truncated, not even a file another process created since this
  // one found none.
  void AppendOrCreate();
  // Create a new version of the file for writing; Close() puts it in place of
  // the old one in one rename, so a reader sees either the old or the whole
  // new file. A failure before Close() leaves the old file untouched.
  void RewriteReplacing();
  // The same for a file rewritten at every line (the link's own state): the
  // new version takes the old one's place by the same rename, so a process
  // that dies leaves one version or the other whole, but it is not forced to
  // the disk first; a machine that loses power may lose the last change. A
  // flush costs some milliseconds each time, on the path of every line.
  void RewriteReplacingUnflushed();

  // Reads one line of at most max characters; the rest of a longer line is
  // skipped. At the end of the file the line is empty and no error is set.
  void ReadLine(std::string& line, std::size_t max = 255);
  // True at the end or a Ctrl-Z, and while a failure is pending (reads then
  // do nothing, so a read loop ends); 103 / 104 when not open for input.
  bool Eof();
  // Reads every byte left in the file as it stands, Ctrl-Z marks and line
  // ends included, for a caller that must keep a file it rewrites byte for
  // byte.
  void ReadRest(std::string& bytes);
  // Write puts the text into the file as it is, without a line end.
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});  // the text, then CR LF
  // Writes what was written so far at once (in one write when appending)
  // and makes it final: a later failed append takes back only what comes
  // after. For a file kept open that takes a record at a time, and for a
  // writer that notes the write before the close.
  void Commit();
  void Close();

  // Opens for reading a file that nobody writes while this process holds
  // its lock: nothing asks the host for its status or size, and a read that
  // returns less than it asked for is its end (it cannot grow meanwhile), so
  // the end costs no read of its own. The first read is made at the open,
  // so what is no plain file (a directory, a FIFO with a silent writer)
  // fails the open as Reset refuses it; a FIFO without one reads as empty.
  void ResetUnderLock() { Open(OpenKind::kResetUnderLock); }
  // For a reader that let the lock go and took it again: others may have
  // appended meanwhile, so the end is read for anew.
  void MayHaveGrown();
  // Deletes the file last opened for reading, after its Close, by the name
  // the open found it under and without a look at it first: for a caller
  // that held the file's lock from the open on, so that name still names the
  // regular file read. A failure is pending as the I/O result.
  void EraseRead();

  bool IsOpen() const { return mode_ != Mode::kClosed; }
  const std::string& name() const { return name_; }

 private:
  enum class Mode { kClosed, kInput, kOutput };
  enum class OpenKind { kReset, kResetUnderLock, kRewrite, kAppend, kAppendOrCreate, kReplace };
  [[nodiscard]] bool Fill();
  [[nodiscard]] bool Flush();
  [[nodiscard]] bool AppendBuffer();
  void TakeBackAppend();
  [[nodiscard]] bool OpenReplacement(int& error);
  void Put(std::string_view text, bool line_end);
  void Open(OpenKind kind);
  [[nodiscard]] bool OpenHost(OpenKind kind, int& error);
  [[nodiscard]] bool FinishReplacing(int& error);
  void Release();

  std::string name_;
  Located target_;  // RewriteReplacing: the file replaced, in its directory
  bool flush_replacement_ = true;
  std::string temp_name_;  // and the new version beside it until Close()
  UniqueHandle fd_;
  Mode mode_ = Mode::kClosed;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool at_ctrl_z_ = false;
  bool at_end_ = false;  // the host reported the end of the file
  bool failed_ = false;  // an operation on this file failed since it was opened
  bool appending_ = false;
  std::size_t appended_ = 0;      // bytes this open has appended so far
  Located read_at_;               // where the last open for reading found the file
  bool under_lock_ = false;       // opened by ResetUnderLock
  bool short_read_ = false;       // under the lock: the last read reached the end
  std::string trimmed_tail_;      // the Ctrl-Z tail the append's open cut off
  std::int64_t trimmed_at_ = -1;  // where it stood
};

// Removes the new versions of files being replaced (RewriteReplacing) that
// were never put in place. The program's end calls it after the exit chain,
// so an end by a run-time error leaves no temporary file behind.
void DiscardUnfinishedReplacements();

}  // namespace platform
