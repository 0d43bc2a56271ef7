// Text files: line reading and writing in chunks, with the pending I/O rule.
//
// Input is read in fixed chunks, so a line of any length costs bounded
// memory: the first max characters are kept and the rest of the line is
// skipped. CR LF, a lone LF and a lone CR each end a line; a Ctrl-Z ends the
// file. Output collects in the buffer and reaches the file by Close at the
// latest, so another node that opens the file after the lock is released sees
// all of it. What is appended goes out in one write, and an append the host
// cannot complete is taken back, so a full disk never leaves half a line for
// the next one to be glued onto. A replacing rewrite writes a temporary file
// beside the target and renames it over the target at Close, so readers never
// see half a file; the new version takes the old one's owner, group and mode,
// and a new version that is never put in place is removed, also when the
// program ends with a run-time error.
//
// Every open takes regular files only and never follows a link in the last
// place (host_io::OpenRegular): the shared directory may be writable by
// others.
#include "platform/files/text_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/fault_injection.h"
#include "platform/files/file_entries.h"
#include "platform/files/host_io.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file_host.h"

namespace platform {

namespace host = text_file_host;

namespace {

constexpr std::size_t kChunk = 4096;
constexpr char kCtrlZ = 0x1A;
// The guard before a read or write, with the result set where it stops the
// operation: a failure pending from elsewhere makes it do nothing, a file
// that is not open, or not open for this, fails; and where `failed` is given
// (the operation touches the file), an injected fault fails it as the host
// would and marks the file failed. Mode is TextFile's open mode.
template <typename Mode>
bool MayGoOn(Mode mode, Mode wanted, const std::string& name, bool* failed) {
  if (PendingIoResult() != 0) return false;
  if (mode != wanted) {
    const int wrong_mode = wanted == Mode::kInput ? kNotOpenForInput : kNotOpenForOutput;
    SetIoResult(mode == Mode::kClosed ? kFileNotOpen : wrong_mode, name);
    return false;
  }
  if (failed == nullptr) return true;
  if (int code = InjectedFileFault(name)) {
    *failed = true;
    SetIoResult(code, name);
    return false;
  }
  return true;
}

}  // namespace

TextFile::~TextFile() { Release(); }

void TextFile::Assign(std::string_view dos_name) {
  Release();
  read_at_ = Located{};
  name_.assign(dos_name);
}

void TextFile::Reset() { Open(OpenKind::kReset); }
void TextFile::Rewrite() { Open(OpenKind::kRewrite); }
void TextFile::Append() { Open(OpenKind::kAppend); }
void TextFile::AppendOrCreate() { Open(OpenKind::kAppendOrCreate); }
void TextFile::RewriteReplacing() {
  Open(OpenKind::kReplace);
  flush_replacement_ = true;
}
void TextFile::RewriteReplacingUnflushed() {
  Open(OpenKind::kReplace);
  flush_replacement_ = false;
}

void TextFile::Release() {
  fd_.Reset();
  if (!temp_name_.empty()) {
    host::RemoveBeside(target_, temp_name_);
    host::ForgetReplacement(temp_name_);
  }
  temp_name_.clear();
  target_ = Located{};
  appended_ = 0;
  trimmed_tail_.clear();
  trimmed_at_ = -1;
  mode_ = Mode::kClosed;
  buffer_.clear();
  buffer_.shrink_to_fit();
  pos_ = 0;
  at_ctrl_z_ = false;
  at_end_ = false;
  failed_ = false;
  under_lock_ = false;
  short_read_ = false;
}

void TextFile::Open(OpenKind kind) {
  // Opening a file that is open reopens it, as the runtime does.
  Release();
  read_at_ = Located{};
  if (PendingIoResult() != 0) return;
  if (int code = InjectedFileFault(name_)) {
    SetIoResult(code, name_);
    return;
  }
  int error = 0;
  if (!OpenHost(kind, error)) {
    Release();
    SetIoResult(error, name_);
    return;
  }
  const bool input = kind == OpenKind::kReset || kind == OpenKind::kResetUnderLock;
  mode_ = input ? Mode::kInput : Mode::kOutput;
  under_lock_ = kind == OpenKind::kResetUnderLock;
  buffer_.reserve(kChunk);
  // Unasked for its status, what is no plain file fails its first read,
  // taken here so that it fails the open, as Reset's look would.
  if (under_lock_ && !Fill() && failed_) Release();
}

bool TextFile::OpenHost(OpenKind kind, int& error) {
  using host_io::Missing;
  if (kind == OpenKind::kReplace) {
    target_ = LocateForCreate(name_);
    if (target_.error != 0) {
      error = target_.error;
      return false;
    }
    return OpenReplacement(error);
  }
  auto open_at = [kind](const Located& at, Missing missing) {
    switch (kind) {
      case OpenKind::kReset:
        return host_io::OpenRegular(at, O_RDONLY, Missing::kFail);
      case OpenKind::kResetUnderLock:
        return host_io::OpenToRead(at);
      case OpenKind::kRewrite:
        return host_io::OpenRegular(at, O_WRONLY | O_TRUNC, missing);
      default: {
        // Read access lets the Ctrl-Z trim look at the end; a file that may
        // only be written is appended to without it.
        host_io::Opened opened = host_io::OpenRegular(at, O_RDWR | O_APPEND, missing);
        if (opened.error == kAccessDenied) {
          opened = host_io::OpenRegular(at, O_WRONLY | O_APPEND, missing);
        }
        return opened;
      }
    }
  };
  const bool may_create = kind == OpenKind::kRewrite || kind == OpenKind::kAppendOrCreate;
  // The exact spelling first, by the open itself; the case-blind search only
  // when it is not there.
  Located spelled = LocateAsSpelled(name_);
  if (spelled.error != 0) {
    error = spelled.error;
    return false;
  }
  // A message file is usually missing (its owner deletes it once read):
  // its create is tried first.
  host_io::Opened opened =
      open_at(spelled, kind == OpenKind::kAppendOrCreate ? Missing::kCreateNew : Missing::kFail);
  if (!opened.fd.Valid() && opened.error == kAccessDenied && !may_create &&
      host::LeadsNowhere(spelled)) {
    // A link to nothing is refused, not followed; to a reader it is no file.
    opened.error = kFileNotFound;
  }
  // A file that every writer names alike (a node's message file) was
  // created as it is spelled, without a search for other spellings: on a
  // busy directory that search would be a listing at every create.
  if (!opened.fd.Valid() && opened.error == kFileNotFound && kind != OpenKind::kAppendOrCreate) {
    Located path = LocateForCreateAfterMiss(name_);
    if (path.error != 0) {
      error = path.error;
      return false;
    }
    if (path.host != spelled.host || may_create) {
      // The spelling just missed is created new at once; a variant found
      // is opened (created again should it have vanished meanwhile).
      const Missing missing = !may_create                 ? Missing::kFail
                              : path.host == spelled.host ? Missing::kCreateNew
                                                          : Missing::kCreate;
      opened = open_at(path, missing);
      if (opened.fd.Valid()) spelled = std::move(path);
    }
  }
  if (!opened.fd.Valid()) {
    error = opened.error;
    return false;
  }
  fd_ = std::move(opened.fd);
  if (kind == OpenKind::kReset || kind == OpenKind::kResetUnderLock) read_at_ = std::move(spelled);
  if (kind == OpenKind::kAppend || kind == OpenKind::kAppendOrCreate) {
    trimmed_tail_ = host::TrimCtrlZ(fd_.Get(), opened.size, trimmed_at_);
    appending_ = true;
  } else {
    appending_ = false;
  }
  return true;
}

bool TextFile::OpenReplacement(int& error) {
  appending_ = false;
  // The new version must be writable where the old one is: a read-only
  // target refuses, as a rewrite of it would, and so does anything that is
  // not a plain file (a directory, a link, a FIFO).
  host_io::FileStatus st;
  if (host_io::LookAt(target_, st)) {
    if (st.kind != host_io::FileKind::kRegular || !host::MayWrite(target_)) {
      error = kAccessDenied;
      return false;
    }
  }
  std::string temp;
  fd_ = host::CreateBeside(target_, temp);
  if (!fd_.Valid()) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  temp_name_ = temp;
  host::NoteReplacement(target_, temp_name_);
  return true;
}

bool TextFile::Fill() {
  if (at_end_) return false;
  pos_ = 0;
  if (short_read_) {
    buffer_.clear();
    at_end_ = true;
    return false;
  }
  buffer_.resize(kChunk);
  long n = host_io::ReadSome(fd_.Get(), buffer_.data(), kChunk);
  short_read_ = under_lock_ && n >= 0 && static_cast<std::size_t>(n) < kChunk;
  if (n <= 0) {
    buffer_.clear();
    at_end_ = true;
    if (n < 0) {
      failed_ = true;
      SetIoResult(host_io::ReadErrorCode(errno), name_);
    }
    return false;
  }
  buffer_.resize(static_cast<std::size_t>(n));
  return true;
}

void TextFile::MayHaveGrown() {
  if (mode_ != Mode::kInput) return;
  short_read_ = false;
  at_end_ = false;
}

void TextFile::EraseRead() {
  if (!read_at_.dir.Valid()) {
    Erase(name_);
    return;
  }
  const Located at = std::move(read_at_);
  read_at_ = Located{};
  if (int code = InjectedFileFault(name_)) {
    SetIoResult(code, name_);
    return;
  }
  if (!host::Remove(at)) SetIoResult(DosErrorFromErrno(errno), name_);
}

void TextFile::ReadLine(std::string& line, std::size_t max) {
  line.clear();
  if (!MayGoOn(mode_, Mode::kInput, name_, &failed_)) return;
  if (at_ctrl_z_) return;
  for (;;) {
    if (pos_ >= buffer_.size() && !Fill()) return;
    const char* data = buffer_.data() + pos_;
    std::size_t available = buffer_.size() - pos_;
    std::size_t length = 0;
    while (length < available && data[length] != '\r' && data[length] != '\n' &&
           data[length] != kCtrlZ) {
      ++length;
    }
    if (line.size() < max) line.append(data, std::min(length, max - line.size()));
    pos_ += length;
    if (length < available) break;
  }
  char end = buffer_[pos_];
  if (end == kCtrlZ) {
    at_ctrl_z_ = true;
    return;
  }
  ++pos_;
  if (end == '\r') {
    // At the end or a failed read (which Fill records) the line ends at its CR.
    if (pos_ >= buffer_.size()) (void)Fill();
    if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
  }
}

bool TextFile::Eof() {
  if (!MayGoOn(mode_, Mode::kInput, name_, nullptr)) return true;
  if (at_ctrl_z_) return true;
  if (pos_ >= buffer_.size() && !Fill()) return true;
  if (buffer_[pos_] == kCtrlZ) at_ctrl_z_ = true;
  return at_ctrl_z_;
}

void TextFile::ReadRest(std::string& bytes) {
  bytes.clear();
  if (!MayGoOn(mode_, Mode::kInput, name_, &failed_)) return;
  for (;;) {
    if (pos_ < buffer_.size()) bytes.append(buffer_, pos_, std::string::npos);
    pos_ = buffer_.size();
    if (!Fill()) break;
  }
  at_ctrl_z_ = true;  // nothing is left to read
}

void TextFile::Write(std::string_view text) { Put(text, false); }

void TextFile::WriteLine(std::string_view text) { Put(text, true); }

void TextFile::Put(std::string_view text, bool line_end) {
  if (!MayGoOn(mode_, Mode::kOutput, name_, &failed_)) return;
  buffer_.append(text);
  if (line_end) buffer_.append("\r\n");
  if (buffer_.size() >= kChunk) (void)Flush();  // a failure is pending (Flush records it)
}

void TextFile::Commit() {
  if (!MayGoOn(mode_, Mode::kOutput, name_, &failed_)) return;
  if (!Flush() || !appending_) return;  // a failure is pending (Flush records it)
  appended_ = 0;
  trimmed_tail_.clear();
  trimmed_at_ = -1;
}

bool TextFile::Flush() {
  if (buffer_.empty()) return true;
  const bool ok =
      appending_ ? AppendBuffer() : host_io::WriteAll(fd_.Get(), buffer_.data(), buffer_.size());
  buffer_.clear();
  if (!ok) {
    failed_ = true;
    SetIoResult(host_io::WriteErrorCode(errno), name_);
  }
  return ok;
}

// One write for what is appended, so that the text lands in one piece after
// whatever is there. A write the host cuts short or refuses takes back what
// this open has appended: the file ends where it ended before, unless another
// process has appended behind this text since, whose text stays.
bool TextFile::AppendBuffer() {
  const long n = host::WriteOnce(fd_.Get(), buffer_.data(), buffer_.size());
  if (n == static_cast<long>(buffer_.size())) {
    appended_ += buffer_.size();
    return true;
  }
  const int write_errno = n < 0 ? errno : ENOSPC;
  if (n > 0) appended_ += static_cast<std::size_t>(n);
  TakeBackAppend();
  errno = write_errno;
  return false;
}

// Cuts off what this open has appended and puts back a Ctrl-Z tail its open
// cut off, so the file is as it was before the append.
void TextFile::TakeBackAppend() {
  std::int64_t size = 0;
  std::int64_t end = 0;
  if (!host::SizeAndPosition(fd_.Get(), size, end)) return;
  std::int64_t ours_from = size;
  if (appended_ > 0) {
    if (size != end) return;
    ours_from = end - static_cast<std::int64_t>(appended_);
  }
  if (!host::Truncate(fd_.Get(), ours_from)) return;
  appended_ = 0;
  if (!trimmed_tail_.empty() && ours_from == trimmed_at_) {
    // The append has failed and says so; a tail that cannot be put back is
    // lost with it.
    (void)host_io::WriteAll(fd_.Get(), trimmed_tail_.data(), trimmed_tail_.size());
  }
  trimmed_tail_.clear();
}

// Puts a completely written new version in place of the old file. Anything
// short of that (a failed write, a failure pending from elsewhere that made
// writes do nothing, fsync, rename) leaves the old file and removes the new.
bool TextFile::FinishReplacing(int& error) {
  if (failed_ || PendingIoResult() != 0) return false;
  host_io::FileStatus old;
  const bool replaces = host_io::LookAt(target_, old) && old.kind == host_io::FileKind::kRegular;
  const bool owned = replaces ? host::TakeOwnerAndMode(fd_.Get(), old)
                              : host::TakeCreationMode(fd_.Get(), target_);
  if ((flush_replacement_ && !host::Flush(fd_.Get())) || !owned) {
    error = host_io::WriteErrorCode(errno);
    return false;
  }
  if (fd_.Close() != 0) {
    error = host_io::WriteErrorCode(errno);
    return false;
  }
  if (int code = InjectedFileFault(name_)) {
    error = code;
    return false;
  }
  if (!host::RenameOver(target_, temp_name_)) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  host::ForgetReplacement(temp_name_);
  temp_name_.clear();
  if (const int sync_error = flush_replacement_ ? host::SyncDirectory(target_) : 0;
      sync_error != 0) {
    error = host_io::WriteErrorCode(sync_error);
    return false;
  }
  return true;
}

void TextFile::Close() {
  if (mode_ == Mode::kClosed) {
    SetIoResult(kFileNotOpen, name_);
    return;
  }
  int error = InjectedFileFault(name_);
  if (error == 0 && mode_ == Mode::kOutput) {
    (void)Flush();  // a failure is pending, and a replacement then is not put in place
    if (!temp_name_.empty()) {
      // A failure is in error or already pending; Release removes the new version.
      (void)FinishReplacing(error);
    } else if (fd_.Close() != 0 && errno != EINTR) {
      error = host_io::WriteErrorCode(errno);
      failed_ = true;
    }
  }
  Release();  // removes a new version that did not replace the old file
  if (error != 0) SetIoResult(error, name_);
}

}  // namespace platform
