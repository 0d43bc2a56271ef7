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
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/files/descriptor_posix.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/fault_injection.h"
#include "platform/files/file_entries.h"
#include "platform/files/host_io.h"
#include "platform/files/io_result.h"
#include "platform/process/exit_chain.h"

namespace platform {

namespace {

constexpr std::size_t kChunk = 4096;
constexpr char kCtrlZ = 0x1A;
// DOS looks for a Ctrl-Z to overwrite in the last block of a file opened
// for appending.
constexpr off_t kAppendTailBlock = 128;

// The new versions of files being replaced that are not in place yet, each
// by a descriptor of its directory of its own and its name there; the
// program's end removes those that are left.
struct Replacement {
  UniqueHandle dir;
  std::string name;
};

std::vector<Replacement>& UnfinishedReplacements() {
  static std::vector<Replacement> replacements;
  return replacements;
}

void NoteReplacement(int dir, const std::string& name) {
  UniqueHandle own = OwnFd(dir == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                           : ::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  UnfinishedReplacements().push_back({std::move(own), name});
  SetEndDuty(EndDuty::kReplacements, DiscardUnfinishedReplacements);
}

void ForgetReplacement(const std::string& name) {
  std::vector<Replacement>& all = UnfinishedReplacements();
  all.erase(
      std::remove_if(all.begin(), all.end(), [&](const Replacement& r) { return r.name == name; }),
      all.end());
}

// A new file beside the located one, ".NAME.xxxxxx" with six random
// characters, created exclusively and never through a link; temp_name gets
// its name.
UniqueHandle CreateBeside(const Located& at, std::string& temp_name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 64; ++attempt) {
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      for (unsigned char& c : random) c = static_cast<unsigned char>(std::rand());
    }
    temp_name = "." + at.name + ".";
    for (unsigned char c : random) temp_name += kLetters[c % (sizeof kLetters - 1)];
    UniqueHandle fd = OwnFd(::openat(Fd(at.dir), temp_name.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Valid() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueHandle();
}

// Makes a rename in the directory reach the disk. A directory this user may
// not read, and a file system that cannot sync one, are left to the system;
// 0, or the errno of a sync that failed.
int SyncDirectory(int dir) {
  const UniqueHandle readable = OwnFd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.Valid()) return 0;
  if (::fsync(Fd(readable)) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

// Gives the new version the owner, group and mode of the file it replaces.
// Only root may give a file away: for anyone else the owner stays the
// replacing user, and the group is kept when that user may set it.
bool TakeOwnerAndMode(int fd, const host_io::FileStatus& old) {
  const auto owner = static_cast<uid_t>(old.owner);
  const auto group = static_cast<gid_t>(old.group);
  if (::fchown(fd, owner, group) != 0) {
    // A refusal of the group too leaves the replacing user's own.
    const int group_set = ::fchown(fd, static_cast<uid_t>(-1), group);
    static_cast<void>(group_set);
  }
  return ::fchmod(fd, static_cast<mode_t>(old.permissions & 07777)) == 0;
}

// Drops a Ctrl-Z end mark near the end of a file, so appended lines follow
// the text instead of hiding behind the mark. Returns what it cut off (empty
// when nothing), so that an append that fails can put it back.
std::string TrimCtrlZ(int fd, off_t size, off_t& cut_at) {
  if (size == 0) return {};
  off_t tail = std::min<off_t>(size, kAppendTailBlock);
  char block[kAppendTailBlock];
  ssize_t n = ::pread(fd, block, static_cast<std::size_t>(tail), size - tail);
  if (n <= 0) return {};
  for (ssize_t i = 0; i < n; ++i) {
    if (block[i] == kCtrlZ) {
      if (::ftruncate(fd, size - tail + i) != 0) return {};
      cut_at = size - tail + i;
      return std::string(block + i, static_cast<std::size_t>(n - i));
    }
  }
  return {};
}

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
    ::unlinkat(Fd(target_.dir), temp_name_.c_str(), 0);
    ForgetReplacement(temp_name_);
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
  struct stat target {};
  if (!opened.fd.Valid() && opened.error == kAccessDenied && !may_create &&
      ::fstatat(Fd(spelled.dir), spelled.name.c_str(), &target, 0) != 0 && errno == ENOENT) {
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
    trimmed_tail_ = TrimCtrlZ(Fd(fd_), static_cast<off_t>(opened.size), trimmed_at_);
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
    if (st.kind != host_io::FileKind::kRegular ||
        ::faccessat(Fd(target_.dir), target_.name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0) {
      error = kAccessDenied;
      return false;
    }
  }
  std::string temp;
  fd_ = CreateBeside(target_, temp);
  if (!fd_.Valid()) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  temp_name_ = temp;
  NoteReplacement(Fd(target_.dir), temp_name_);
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
  if (Fd(read_at_.dir) == -1) {
    Erase(name_);
    return;
  }
  const Located at = std::move(read_at_);
  read_at_ = Located{};
  if (int code = InjectedFileFault(name_)) {
    SetIoResult(code, name_);
    return;
  }
  if (::unlinkat(Fd(at.dir), at.name.c_str(), 0) != 0) SetIoResult(DosErrorFromErrno(errno), name_);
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
  ssize_t n;
  do {
    n = ::write(Fd(fd_), buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(buffer_.size())) {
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
  struct stat st {};
  if (::fstat(Fd(fd_), &st) != 0) return;
  off_t ours_from = st.st_size;
  if (appended_ > 0) {
    const off_t end = ::lseek(Fd(fd_), 0, SEEK_CUR);
    if (end < 0 || st.st_size != end) return;
    ours_from = end - static_cast<off_t>(appended_);
  }
  if (::ftruncate(Fd(fd_), ours_from) != 0) return;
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
  const bool owned =
      replaces ? TakeOwnerAndMode(Fd(fd_), old)
               : ::fchmod(Fd(fd_), static_cast<mode_t>(host_io::SharedCreationMode(target_))) == 0;
  if ((flush_replacement_ && ::fsync(Fd(fd_)) != 0) || !owned) {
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
  if (::renameat(Fd(target_.dir), temp_name_.c_str(), Fd(target_.dir), target_.name.c_str()) != 0) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  ForgetReplacement(temp_name_);
  temp_name_.clear();
  if (const int sync_error = flush_replacement_ ? SyncDirectory(Fd(target_.dir)) : 0;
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

void DiscardUnfinishedReplacements() {
  for (const Replacement& r : UnfinishedReplacements()) ::unlinkat(Fd(r.dir), r.name.c_str(), 0);
  UnfinishedReplacements().clear();
}

}  // namespace platform
