// Text files: line reading and writing in chunks, with the pending I/O rule.
//
// Input is read in fixed chunks, so a line of any length costs bounded
// memory: the first max characters are kept and the rest of the line is
// skipped. CR LF, a lone LF and a lone CR each end a line; a Ctrl-Z ends the
// file. Output collects in the buffer and reaches the file by Close at the
// latest, so another node that opens the file after the lock is released sees
// all of it. A replacing rewrite writes a temporary file beside the target and
// renames it over the target at Close, so readers never see half a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/host_io.h"

namespace platform {

namespace {
// The new versions that replacing rewrites have open now (host paths).
std::vector<std::string>& UnfinishedReplacements() {
  static std::vector<std::string> paths;
  return paths;
}
void ForgetReplacement(const std::string& path) {
  std::vector<std::string>& paths = UnfinishedReplacements();
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}
}  // namespace

void RemoveUnfinishedReplacements() {
  for (const std::string& path : UnfinishedReplacements()) ::unlink(path.c_str());
  UnfinishedReplacements().clear();
}
namespace {

constexpr std::size_t kChunk = 4096;
constexpr char kCtrlZ = 0x1A;
// DOS looks for a Ctrl-Z to overwrite in the last block of a file opened
// for appending.
constexpr off_t kAppendTailBlock = 128;

mode_t CreationMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Drops a Ctrl-Z end mark near the end of a file, so appended lines follow
// the text instead of hiding behind the mark.
void TrimCtrlZ(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size == 0) return;
  off_t tail = std::min<off_t>(st.st_size, kAppendTailBlock);
  char block[kAppendTailBlock];
  ssize_t n = ::pread(fd, block, static_cast<std::size_t>(tail), st.st_size - tail);
  if (n <= 0) return;
  for (ssize_t i = 0; i < n; ++i) {
    if (block[i] == kCtrlZ) {
      if (::ftruncate(fd, st.st_size - tail + i) != 0) return;
      return;
    }
  }
}

}  // namespace

TextFile::~TextFile() { Release(); }

void TextFile::Assign(std::string_view dos_name) {
  Release();
  name_.assign(dos_name);
}

void TextFile::Reset() { Open(OpenKind::kReset); }
void TextFile::Rewrite() { Open(OpenKind::kRewrite); }
void TextFile::Append() { Open(OpenKind::kAppend); }
void TextFile::RewriteReplacing() { Open(OpenKind::kReplace); }

void TextFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    ForgetReplacement(temp_path_);
  }
  temp_path_.clear();
  mode_ = Mode::kClosed;
  buffer_.clear();
  buffer_.shrink_to_fit();
  pos_ = 0;
  at_ctrl_z_ = false;
  at_end_ = false;
  failed_ = false;
}

void TextFile::Open(OpenKind kind) {
  // Opening a file that is open reopens it, as the runtime does.
  Release();
  if (PendingIoResult() != 0) return;
  if (int code = InjectedFileFault()) {
    SetIoResult(code);
    return;
  }
  int error = 0;
  if (!OpenHost(kind, error)) {
    Release();
    SetIoResult(error);
    return;
  }
  mode_ = kind == OpenKind::kReset ? Mode::kInput : Mode::kOutput;
  buffer_.reserve(kChunk);
}

bool TextFile::OpenHost(OpenKind kind, int& error) {
  bool existing = kind == OpenKind::kReset || kind == OpenKind::kAppend;
  HostPath path = existing ? ResolveExisting(name_) : ResolveForCreate(name_);
  if (path.error != 0) {
    error = path.error;
    return false;
  }
  host_path_ = path.host;
  struct stat st {};
  switch (kind) {
    case OpenKind::kReset:
      fd_ = host_io::Open(host_path_, O_RDONLY);
      break;
    case OpenKind::kRewrite:
      fd_ = host_io::Open(host_path_, O_WRONLY | O_CREAT | O_TRUNC);
      break;
    case OpenKind::kAppend:
      fd_ = host_io::Open(host_path_, O_RDWR | O_APPEND);
      if (fd_ < 0 && errno == EACCES) fd_ = host_io::Open(host_path_, O_WRONLY | O_APPEND);
      break;
    case OpenKind::kReplace: {
      // The new version must be writable where the old one is: a read-only
      // or directory target refuses, as a rewrite of it would.
      if (::stat(host_path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || ::access(host_path_.c_str(), W_OK) != 0) {
          error = kAccessDenied;
          return false;
        }
      }
      std::size_t slash = host_path_.rfind('/');
      std::string directory = slash == std::string::npos ? std::string() : host_path_.substr(0, slash + 1);
      std::string base = slash == std::string::npos ? host_path_ : host_path_.substr(slash + 1);
      std::string temp = directory + "." + base + ".XXXXXX";
      fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
      if (fd_ >= 0) {
        temp_path_ = temp;
        UnfinishedReplacements().push_back(temp);
      }
      break;
    }
  }
  if (fd_ < 0) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    error = kAccessDenied;
    return false;
  }
  if (kind == OpenKind::kAppend) TrimCtrlZ(fd_);
  return true;
}

bool TextFile::Fill() {
  if (at_end_) return false;
  buffer_.resize(kChunk);
  pos_ = 0;
  long n = host_io::ReadSome(fd_, buffer_.data(), kChunk);
  if (n <= 0) {
    buffer_.clear();
    at_end_ = true;
    if (n < 0) {
      failed_ = true;
      SetIoResult(host_io::ReadErrorCode(errno));
    }
    return false;
  }
  buffer_.resize(static_cast<std::size_t>(n));
  return true;
}

void TextFile::ReadLine(std::string& line, std::size_t max) {
  line.clear();
  if (PendingIoResult() != 0) return;
  if (mode_ != Mode::kInput) {
    SetIoResult(mode_ == Mode::kClosed ? kFileNotOpen : kNotOpenForInput);
    return;
  }
  if (int code = InjectedFileFault()) {
    failed_ = true;
    SetIoResult(code);
    return;
  }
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
    if (pos_ >= buffer_.size()) Fill();
    if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
  }
}

bool TextFile::Eof() {
  if (PendingIoResult() != 0) return true;
  if (mode_ != Mode::kInput) {
    SetIoResult(mode_ == Mode::kClosed ? kFileNotOpen : kNotOpenForInput);
    return true;
  }
  if (at_ctrl_z_) return true;
  if (pos_ >= buffer_.size() && !Fill()) return true;
  if (buffer_[pos_] == kCtrlZ) at_ctrl_z_ = true;
  return at_ctrl_z_;
}

void TextFile::Write(std::string_view text) { Put(text, false); }

void TextFile::WriteLine(std::string_view text) { Put(text, true); }

void TextFile::Put(std::string_view text, bool line_end) {
  if (PendingIoResult() != 0) return;
  if (mode_ != Mode::kOutput) {
    SetIoResult(mode_ == Mode::kClosed ? kFileNotOpen : kNotOpenForOutput);
    return;
  }
  if (int code = InjectedFileFault()) {
    failed_ = true;
    SetIoResult(code);
    return;
  }
  buffer_.append(text);
  if (line_end) buffer_.append("\r\n");
  if (buffer_.size() >= kChunk) Flush();
}

bool TextFile::Flush() {
  if (buffer_.empty()) return true;
  bool ok = host_io::WriteAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (!ok) {
    failed_ = true;
    SetIoResult(host_io::WriteErrorCode(errno));
  }
  return ok;
}

// Puts a completely written new version in place of the old file. Anything
// short of that (a failed write, a failure pending from elsewhere that made
// writes do nothing, fsync, rename) leaves the old file and removes the new.
bool TextFile::FinishReplacing(int& error) {
  if (failed_ || PendingIoResult() != 0) return false;
  struct stat st {};
  mode_t mode = ::stat(host_path_.c_str(), &st) == 0 ? static_cast<mode_t>(st.st_mode & 07777)
                                                     : CreationMode();
  if (::fsync(fd_) != 0 || ::fchmod(fd_, mode) != 0) {
    error = host_io::WriteErrorCode(errno);
    return false;
  }
  int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    error = host_io::WriteErrorCode(errno);
    return false;
  }
  if (int code = InjectedFileFault()) {
    error = code;
    return false;
  }
  if (::rename(temp_path_.c_str(), host_path_.c_str()) != 0) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  ForgetReplacement(temp_path_);
  temp_path_.clear();
  return true;
}

void TextFile::Close() {
  if (mode_ == Mode::kClosed) {
    SetIoResult(kFileNotOpen);
    return;
  }
  int error = InjectedFileFault();
  if (error == 0 && mode_ == Mode::kOutput) {
    Flush();
    if (!temp_path_.empty()) {
      FinishReplacing(error);
    } else if (::close(fd_) != 0 && errno != EINTR) {
      error = host_io::WriteErrorCode(errno);
      failed_ = true;
    }
    if (temp_path_.empty()) fd_ = -1;
  }
  Release();  // removes a new version that did not replace the old file
  if (error != 0) SetIoResult(error);
}

}  // namespace platform
