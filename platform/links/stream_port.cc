// The descriptor link (see stream_port.h). Sockets are read and written with
// MSG_DONTWAIT (and MSG_NOSIGNAL), so an inherited socket keeps the flags
// the BBS gave it; other descriptors (a pty, a pipe) are made non-blocking
// and put back at close.
//
// As on the COM ports, a read that found nothing and a carrier that was
// present are remembered (platform::QuietMemo), and the look of the idle
// wait that just ended counts as such a query, so the door's polling loops
// between idle waits cost no system calls.

#include "platform/links/stream_port.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/descriptor_posix.h"
#include "platform/links/descriptor_kind.h"
#include "platform/links/tcp_connect.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/idle_wait.h"
#include "platform/waiting/signals.h"

namespace platform {
namespace {

bool IsSocket(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// How standard input and output were before the link took them.
struct SavedStream {
  bool terminal = false;
  termios tio{};
  bool flags_changed = false;
  int flags = 0;
};

struct SavedStreams {
  bool active = false;
  bool exit_step_added = false;
  SavedStream stream[2];  // descriptors 0 and 1
};

SavedStreams saved;

void RestoreStandardStreams() {
  if (!saved.active) return;
  for (int fd = 1; fd >= 0; --fd) {
    const SavedStream& s = saved.stream[fd];
    if (s.terminal) tcsetattr(fd, TCSANOW, &s.tio);
    if (s.flags_changed) fcntl(fd, F_SETFL, s.flags);
  }
  saved.active = false;
}

void MakeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return;
  cfmakeraw(&tio);
  // With VMIN 1 an empty non-blocking read fails with EAGAIN, so a read of
  // 0 bytes can only mean the other side is gone.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &tio);
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

StreamPort::StreamPort(std::size_t output_capacity, int stall_ms) : stall_ms_(stall_ms) {
  output_.Allocate(output_capacity);
}

StreamPort::~StreamPort() { Close(); }

std::string StreamPort::OpenSocket(Handle socket) {
  Close();
  if (std::string problem = CheckStreamSocket(socket); !problem.empty()) return problem;
  const int fd = Fd(socket);
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  Adopt(OwnFd(fd));
  return {};
}

std::string StreamPort::Connect(std::string_view host_port) {
  Close();
  std::string error;
  const Handle socket = ConnectTcp(host_port, kConnectTimeoutMs, error);
  if (!socket.Valid()) return error;
  Adopt(UniqueHandle(socket));
  return {};
}

std::string StreamPort::OpenStandardStreams() {
  Close();
  static constexpr const char* kNames[2] = {"standard input", "standard output"};
  for (int fd = 0; fd <= 1; ++fd) {
    std::string kind = DescribeDescriptor(FdHandle(fd));
    if (kind == "not open" || kind == "a regular file" || kind == "a directory") {
      return std::string(kNames[fd]) + " is " + kind + ", not a caller's line";
    }
  }
  saved = SavedStreams{true, saved.exit_step_added, {}};
  for (int fd = 0; fd <= 1; ++fd) {
    SavedStream& s = saved.stream[fd];
    s.terminal = isatty(fd) == 1 && tcgetattr(fd, &s.tio) == 0;
    if (!IsSocket(fd)) {
      s.flags = fcntl(fd, F_GETFL);
      s.flags_changed = s.flags >= 0;
    }
  }
  if (!saved.exit_step_added) {
    AddExitStep(RestoreStandardStreams);
    saved.exit_step_added = true;
  }
  for (int fd = 0; fd <= 1; ++fd) {
    const SavedStream& s = saved.stream[fd];
    if (s.terminal) MakeRaw(fd);
    if (s.flags_changed) fcntl(fd, F_SETFL, s.flags | O_NONBLOCK);
  }
  Adopt(FdHandle(STDIN_FILENO), FdHandle(STDOUT_FILENO));
  return {};
}

void StreamPort::Adopt(UniqueHandle socket) {
  Adopt(socket.Get(), socket.Get());
  owned_ = std::move(socket);
}

void StreamPort::Adopt(Handle read, Handle write) {
  const int read_fd = Fd(read);
  const int write_fd = Fd(write);
  read_ = read;
  write_ = write;
  read_socket_ = IsSocket(read_fd);
  write_socket_ = IsSocket(write_fd);
  if (write_socket_) {
    // Each key's echo goes out at once (fails harmlessly off TCP).
    int on = 1;
    setsockopt(write_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  lost_ = gave_up_ = false;
  input_budget_ = kInputBurstBytes;
  budget_at_ms_ = MonotonicMs();
  input_muted_ = false;
  nothing_to_read_.Forget();
  carrier_present_.Forget();
  output_.Clear();
  last_progress_ms_ = MonotonicMs();
  AddWakeHandle(read_);
  waking_ = true;
}

void StreamPort::Lose() {
  lost_ = true;
  carrier_present_.Forget();
  output_.Clear();
  if (waking_) {
    RemoveWakeHandle(read_);
    waking_ = false;
  }
}

void StreamPort::Pump() {
  if (!IsOpen() || lost_) return;
  while (!output_.empty()) {
    std::size_t run = 0;
    const std::uint8_t* data = output_.FrontRun(&run);
    ssize_t n = write_socket_ ? send(Fd(write_), data, run, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : write(Fd(write_), data, run);
    if (n > 0) {
      output_.Drop(static_cast<std::size_t>(n));
      last_progress_ms_ = MonotonicMs();
      continue;
    }
    if (n == 0 || WouldBlock(errno)) break;
    Lose();  // EPIPE, ECONNRESET, EIO, ...
    return;
  }
  if (!output_.empty() && MonotonicMs() - last_progress_ms_ >= stall_ms_) {
    gave_up_ = true;
    Lose();
  }
}

void StreamPort::RefillInput() {
  const std::int64_t now = MonotonicMs();
  input_budget_ =
      std::min(kInputBurstBytes, input_budget_ + static_cast<double>(now - budget_at_ms_) *
                                                     kInputBytesPerSecond / 1000);
  budget_at_ms_ = now;
}

void StreamPort::MuteInput(bool muted) {
  if (muted == input_muted_ || !waking_) return;
  input_muted_ = muted;
  MuteWakeHandle(read_, muted);
}

std::size_t StreamPort::Read(std::uint8_t* out, std::size_t max) {
  if (!IsOpen() || lost_ || max == 0) return 0;
  Pump();
  if (lost_) return 0;
  RefillInput();
  if (input_budget_ < 1) {
    MuteInput(true);
    return 0;
  }
  MuteInput(false);
  if (nothing_to_read_.Holds() || QuietAtWaitEnd(read_)) return 0;
  max = std::min(max, static_cast<std::size_t>(input_budget_));
  ssize_t n = read_socket_ ? recv(Fd(read_), out, max, MSG_DONTWAIT) : read(Fd(read_), out, max);
  if (n > 0) {
    nothing_to_read_.Forget();
    input_budget_ -= static_cast<double>(n);
    return static_cast<std::size_t>(n);
  }
  if (n < 0 && WouldBlock(errno)) {
    nothing_to_read_.Note();
  } else {
    Lose();  // end of file, a reset, EIO from a pty whose other side closed
  }
  return 0;
}

std::size_t StreamPort::Write(const std::uint8_t* data, std::size_t count) {
  if (!IsOpen() || lost_ || count == 0) return 0;
  Pump();
  if (lost_) return 0;
  if (output_.empty()) last_progress_ms_ = MonotonicMs();  // the stall clock starts now
  const std::size_t queued = std::min(count, output_.free());
  for (std::size_t i = 0; i < queued; ++i) output_.Put(data[i]);
  Pump();
  return lost_ ? 0 : queued;
}

bool StreamPort::PeerGone() {
  pollfd p[2] = {{Fd(read_), POLLIN | POLLRDHUP, 0}, {Fd(write_), 0, 0}};
  const nfds_t count = write_ == read_ ? 1 : 2;
  if (poll(p, count, 0) <= 0) return false;
  for (nfds_t i = 0; i < count; ++i) {
    if ((p[i].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0) return true;
  }
  return false;
}

bool StreamPort::Carrier() {
  if (!IsOpen() || lost_) return false;
  if (HangupReceived()) return false;
  Pump();
  if (lost_) return false;
  if (carrier_present_.Holds()) return true;
  // The wait's last look at a socket would have seen its peer go.
  const bool looked = write_ == read_ && QuietAtWaitEnd(read_);
  if (!looked && PeerGone()) {
    Lose();
    return false;
  }
  carrier_present_.Note();
  return true;
}

void StreamPort::Flush() {
  for (;;) {
    Pump();
    if (output_.empty() || lost_ || !IsOpen()) return;
    IdleWait(1);
  }
}

void StreamPort::Close() {
  if (!IsOpen()) return;
  Pump();
  if (waking_) RemoveWakeHandle(read_);
  waking_ = false;
  if (owned_.Valid()) {
    owned_.Reset();
  } else {
    RestoreStandardStreams();
  }
  read_ = write_ = Handle();
  lost_ = false;
  output_.Clear();
}

}  // namespace platform
