// The text file's host steps on POSIX: *at calls on the located directory.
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
#include "platform/files/text_file_host.h"
#include "platform/process/exit_chain.h"

namespace platform {
namespace {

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

}  // namespace

namespace text_file_host {

void NoteReplacement(const Located& target, const std::string& temp_name) {
  const int dir = Fd(target.dir);
  UniqueHandle own = OwnFd(dir == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                           : ::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  UnfinishedReplacements().push_back({std::move(own), temp_name});
  SetEndDuty(EndDuty::kReplacements, DiscardUnfinishedReplacements);
}

void ForgetReplacement(const std::string& temp_name) {
  std::vector<Replacement>& all = UnfinishedReplacements();
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const Replacement& r) { return r.name == temp_name; }),
            all.end());
}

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

void RemoveBeside(const Located& at, const std::string& name) {
  ::unlinkat(Fd(at.dir), name.c_str(), 0);
}

bool Remove(const Located& at) { return ::unlinkat(Fd(at.dir), at.name.c_str(), 0) == 0; }

bool LeadsNowhere(const Located& at) {
  struct stat target {};
  return ::fstatat(Fd(at.dir), at.name.c_str(), &target, 0) != 0 && errno == ENOENT;
}

bool MayWrite(const Located& at) {
  return ::faccessat(Fd(at.dir), at.name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string TrimCtrlZ(Handle file, std::int64_t size, std::int64_t& cut_at) {
  constexpr char kCtrlZ = 0x1A;
  if (size == 0) return {};
  const int fd = Fd(file);
  const off_t tail = std::min<off_t>(static_cast<off_t>(size), kAppendTailBlock);
  char block[kAppendTailBlock];
  const ssize_t n = ::pread(fd, block, static_cast<std::size_t>(tail), size - tail);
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

long WriteOnce(Handle file, const void* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::write(Fd(file), data, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool SizeAndPosition(Handle file, std::int64_t& size, std::int64_t& position) {
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) return false;
  const off_t at = ::lseek(Fd(file), 0, SEEK_CUR);
  if (at < 0) return false;
  size = st.st_size;
  position = at;
  return true;
}

bool Truncate(Handle file, std::int64_t size) {
  return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0;
}

// Only root may give a file away: for anyone else the owner stays the
// replacing user, and the group is kept when that user may set it.
bool TakeOwnerAndMode(Handle file, const host_io::FileStatus& old) {
  const int fd = Fd(file);
  const auto owner = static_cast<uid_t>(old.owner);
  const auto group = static_cast<gid_t>(old.group);
  if (::fchown(fd, owner, group) != 0) {
    // A refusal of the group too leaves the replacing user's own.
    const int group_set = ::fchown(fd, static_cast<uid_t>(-1), group);
    static_cast<void>(group_set);
  }
  return ::fchmod(fd, static_cast<mode_t>(old.permissions & 07777)) == 0;
}

bool TakeCreationMode(Handle file, const Located& target) {
  return ::fchmod(Fd(file), static_cast<mode_t>(host_io::SharedCreationMode(target))) == 0;
}

bool Flush(Handle file) { return ::fsync(Fd(file)) == 0; }

bool RenameOver(const Located& target, const std::string& temp_name) {
  return ::renameat(Fd(target.dir), temp_name.c_str(), Fd(target.dir), target.name.c_str()) == 0;
}

int SyncDirectory(const Located& target) {
  const UniqueHandle readable =
      OwnFd(::openat(Fd(target.dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.Valid()) return 0;
  if (::fsync(Fd(readable)) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

}  // namespace text_file_host

void DiscardUnfinishedReplacements() {
  for (const Replacement& r : UnfinishedReplacements()) ::unlinkat(Fd(r.dir), r.name.c_str(), 0);
  UnfinishedReplacements().clear();
}

}  // namespace platform
