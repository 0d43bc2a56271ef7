// DOS files on the host, with the runtime's I/O result.
//
// A failed file operation does not stop the program: it records its DOS code
// as the pending I/O result. The caller then either tests it (IoResult(),
// which returns the code and clears it) or requires success (CheckIo(), which
// raises the run-time error of a pending code). A failure that is neither
// tested nor checked stays pending; while it is pending, line reads and
// writes do nothing and an open leaves the file closed, so the next tested
// open counts as failed and clears it, and the next checked operation raises
// the run-time error with the old code. Closing and deleting still act while
// a code is pending (a pending code is never overwritten by a later one).
//
// Every open takes a regular file only and never follows a symbolic link in
// the last place of the path; a link, FIFO, device or socket of the name is
// refused with 5, like a directory, and never blocks the open.
//
// Text files end lines in CR LF when written; reading accepts CR LF, LF or
// CR, stops at a Ctrl-Z, cuts a line at the caller's maximum and skips the
// rest of it, and reads an empty line past the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The pending result also holds the DOS name of the file whose operation
// failed (as the program spelled it), kept and cleared with the code, so a
// run-time error raised from it can name the file.

// Returns the pending I/O result (0 for none) and clears it and its file.
int IoResult();
// Raises the run-time error of the pending I/O result, if any, naming its
// file (ErrorFile); the error address is that of the caller.
[[gnu::noinline]] void CheckIo();
// The pending code without clearing it (0 for none).
int PendingIoResult();
// The file of the pending code (empty for none).
const std::string& PendingIoFile();
// Records the failure of an operation on a file unless one is already
// pending (the first failure, its code and its file, wins).
void SetIoResult(int code, std::string_view dos_name);
// Records a code that a file call handed back instead of recording it
// itself (CreateNewFile, the lock-file calls): the file is the one that call
// failed on, the latest failure of any file operation.
void SetIoResult(int code);
// For the calls that hand back their DOS code: notes the file a non-zero
// code failed on, for SetIoResult(code); "exists" (a lock found taken) is no
// failure and notes nothing. Returns the code.
int NoteFailedFile(std::string_view dos_name, int code);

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
  void Close();

  bool IsOpen() const { return mode_ != Mode::kClosed; }
  const std::string& name() const { return name_; }

 private:
  enum class Mode { kClosed, kInput, kOutput };
  enum class OpenKind { kReset, kRewrite, kAppend, kAppendOrCreate, kReplace };
  bool Fill();
  bool Flush();
  bool AppendBuffer();
  void TakeBackAppend();
  bool OpenReplacement(int& error);
  void Put(std::string_view text, bool line_end);
  void Open(OpenKind kind);
  bool OpenHost(OpenKind kind, int& error);
  bool FinishReplacing(int& error);
  void Release();

  std::string name_;
  std::string host_path_;
  std::string temp_path_;  // RewriteReplacing: the new version until Close()
  int fd_ = -1;
  Mode mode_ = Mode::kClosed;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool at_ctrl_z_ = false;
  bool at_end_ = false;  // the host reported the end of the file
  bool failed_ = false;  // an operation on this file failed since it was opened
  bool appending_ = false;
  std::size_t appended_ = 0;  // bytes this open has appended so far
  std::string trimmed_tail_;  // the Ctrl-Z tail the append's open cut off
  std::int64_t trimmed_at_ = -1;  // where it stood
};

// Removes the new versions of files being replaced (RewriteReplacing) that
// were never put in place. The program's end calls it after the exit chain,
// so an end by a run-time error leaves no temporary file behind.
void DiscardUnfinishedReplacements();

// A file of fixed-size records (PLAYER.DAT, PCBOARD.SYS).
class RecordFile {
 public:
  enum class Access { kReadWrite, kReadOnly };
  RecordFile() = default;
  explicit RecordFile(std::string_view dos_name) { Assign(dos_name); }
  ~RecordFile();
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
  bool IsOpen() const { return fd_ >= 0; }

 private:
  std::string name_;
  int fd_ = -1;
  std::size_t record_size_ = 128;
};

// Deletes a file; a failure is recorded as the I/O result (2, 3, 5).
void Erase(std::string_view dos_name);

// Creates an empty file only when no file of that name exists (atomic
// create-new), opened read-only and closed at once, so that watchers of the
// directory see no written file. Returns 0, kFileExists when the name is
// taken by a regular file, 5 when anything else has the name (a directory, a
// link, a FIFO: no file can ever be created there), or another DOS code;
// sets no I/O result (the caller decides).
int CreateNewFile(std::string_view dos_name);

// Whether a plain file of exactly that spelling is there (no link, FIFO or
// directory): for a name that every node spells alike and that is usually
// missing (a rescan signal), so that a miss costs one look at the name and
// no search of a busy directory for other spellings.
bool PlainFileAsSpelled(std::string_view dos_name);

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
