// Descriptor kinds from fstat and, for sockets, the socket's type.
#include "platform/links/descriptor_kind.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/files/descriptor_posix.h"

namespace platform {
namespace {

struct Kind {
  int value;  // a file type (S_IF...) or a socket type (SOCK_...)
  const char* text;
};

constexpr std::array<Kind, 6> kFileKinds{{
    {S_IFREG, "a regular file"},
    {S_IFDIR, "a directory"},
    {S_IFIFO, "a pipe"},
    {S_IFBLK, "a block device"},
    {S_IFCHR, "a character device"},
    {S_IFLNK, "a symbolic link"},
}};

// SOCK_STREAM must stay first, since CheckStreamSocket compares its result with the text of entry
// 0.
constexpr std::array<Kind, 4> kSocketKinds{{
    {SOCK_STREAM, "a stream socket"},
    {SOCK_DGRAM, "a datagram socket"},
    {SOCK_SEQPACKET, "a sequenced-packet socket"},
    {SOCK_RAW, "a raw socket"},
}};

std::string Find(const std::array<Kind, 6>& kinds, int value, const char* otherwise) {
  for (const Kind& k : kinds) {
    if (k.value == value) return k.text;
  }
  return otherwise;
}

// Gives -1 when the option cannot be read; that matches no socket type and never equals 1, so
// callers need no separate error check.
int IntOption(int fd, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, name, &value, &length) != 0) return -1;
  return value;
}

std::string DescribeSocket(int fd) {
  const int type = IntOption(fd, SO_TYPE);
  // A listener also reports SOCK_STREAM, so it must be caught before the table would call it a
  // stream socket.
  if (type == SOCK_STREAM && IntOption(fd, SO_ACCEPTCONN) == 1) return "a listening socket";
  for (const Kind& k : kSocketKinds) {
    if (k.value == type) return k.text;
  }
  return "a socket of an unknown type";
}

}  // namespace

std::string DescribeDescriptor(Handle handle) {
  const int fd = Fd(handle);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return "not open";
  // Drops the permission bits, so a pipe with mode 0600 compares equal to S_IFIFO.
  const int type = static_cast<int>(info.st_mode & S_IFMT);
  if (type == S_IFSOCK) return DescribeSocket(fd);
  // Terminals are character devices too; asked after the table, they would never be told apart.
  if (type == S_IFCHR && isatty(fd) == 1) return "a terminal";
  return Find(kFileKinds, type, "a file of an unknown kind");
}

std::string CheckStreamSocket(Handle handle) {
  const int fd = Fd(handle);
  std::string kind = DescribeDescriptor(handle);
  // Compares the wording, so a listener or a closed descriptor falls through to the message.
  if (kind == kSocketKinds[0].text) return {};  // SOCK_STREAM, not listening
  return "descriptor " + std::to_string(fd) + " is " + kind;
}

}  // namespace platform
