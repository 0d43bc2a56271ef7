// COM ports on host ttys. Each open port keeps its descriptor, whether the
// device reports modem lines (a real UART does, a pty does not), and whether
// the other side has hung up. A hang-up is sticky until the port is closed.
//
// The door polls the line in tight loops between idle waits; a query that
// found nothing (no byte, carrier still present) is remembered
// (platform::QuietMemo), and the look of the idle wait that just ended
// counts as such a query (platform::QuietAtWaitEnd), so those passes cost
// no system calls.

#include "platform/links/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files/descriptor_posix.h"
#include "platform/files/unique_handle.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/idle_wait.h"
#include "platform/waiting/signals.h"

namespace platform {
namespace {

struct ComPort {
  UniqueHandle fd;
  bool modem_lines = false;  // TIOCMGET works on the device
  bool hung_up = false;
  bool wake_registered = false;
  QuietMemo nothing_to_read;
  QuietMemo carrier_present;
};

std::array<ComPort, kMaxComPorts> ports;
ComOpenFailure last_open_failure;

bool OpenFailed(int port, std::string device, int error) {
  last_open_failure = {port, std::move(device), error, std::strerror(error)};
  return false;
}

struct StandardRate {
  std::uint32_t bits_per_second;
  speed_t code;
};

constexpr std::array<StandardRate, 15> kStandardRates{{
    {110, B110},
    {150, B150},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
}};

ComPort* Port(int port) {
  if (port < 1 || port > kMaxComPorts) return nullptr;
  return &ports[static_cast<std::size_t>(port - 1)];
}

ComPort* OpenPort(int port) {
  ComPort* p = Port(port);
  return (p != nullptr && p->fd.Valid()) ? p : nullptr;
}

void StopWaking(ComPort& p) {
  if (p.wake_registered) {
    RemoveWakeHandle(p.fd.Get());
    p.wake_registered = false;
  }
}

// The other side is gone. An idle wait would otherwise wake at once on the
// hung-up descriptor forever, so it stops watching it.
void MarkHungUp(ComPort& p) {
  p.hung_up = true;
  p.carrier_present.Forget();
  StopWaking(p);
}

speed_t NearestRate(std::uint32_t bits_per_second) {
  const StandardRate* best = &kStandardRates[0];
  std::uint32_t best_gap = UINT32_MAX;
  for (const StandardRate& rate : kStandardRates) {
    std::uint32_t gap = rate.bits_per_second > bits_per_second
                            ? rate.bits_per_second - bits_per_second
                            : bits_per_second - rate.bits_per_second;
    if (gap < best_gap) {
      best_gap = gap;
      best = &rate;
    }
  }
  return best->code;
}

// Without modem lines, a hang-up shows as POLLHUP (or an error) on the
// descriptor.
bool PeerHungUp(const ComPort& p) {
  pollfd pfd{Fd(p.fd), POLLIN, 0};
  int n = poll(&pfd, 1, 0);
  return n > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

std::string ComDevicePath(int port) {
  std::string name = "QUORBAR_COM" + std::to_string(port);
  if (const char* value = std::getenv(name.c_str()); value != nullptr && *value != '\0') {
    return value;
  }
  return "/dev/ttyS" + std::to_string(port - 1);
}

bool ComOpen(int port) {
  ComPort* p = Port(port);
  if (p == nullptr) return OpenFailed(port, "", ENODEV);
  if (p->fd.Valid()) return true;

  std::string path = ComDevicePath(port);
  UniqueHandle opened = OwnFd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.Valid()) return OpenFailed(port, path, errno);
  termios tio{};
  if (tcgetattr(Fd(opened), &tio) != 0)
    return OpenFailed(port, path, errno);  // not a terminal device
  const int fd = Fd(opened);
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | HUPCL | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With VMIN 1 an empty non-blocking read fails with EAGAIN, so a read of
  // 0 bytes can only mean the line was hung up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &tio);

  *p = ComPort{};
  p->fd = std::move(opened);
  int lines = 0;
  p->modem_lines = ioctl(fd, TIOCMGET, &lines) == 0;
  AddWakeHandle(FdHandle(fd));
  p->wake_registered = true;
  return true;
}

ComOpenFailure LastComOpenFailure() { return last_open_failure; }

void ComSetSpeed(int port, std::uint32_t bits_per_second) {
  ComPort* p = OpenPort(port);
  if (p == nullptr) return;
  termios tio{};
  if (tcgetattr(Fd(p->fd), &tio) != 0) return;
  cfsetspeed(&tio, NearestRate(bits_per_second));
  tcsetattr(Fd(p->fd), TCSANOW, &tio);
}

bool ComIsOpen(int port) { return OpenPort(port) != nullptr; }

std::size_t ComRead(int port, std::uint8_t* out, std::size_t max) {
  ComPort* p = OpenPort(port);
  if (p == nullptr || max == 0 || p->hung_up) return 0;
  if (p->nothing_to_read.Holds() || QuietAtWaitEnd(p->fd.Get())) return 0;
  ssize_t n = read(Fd(p->fd), out, max);
  if (n > 0) {
    p->nothing_to_read.Forget();
    return static_cast<std::size_t>(n);
  }
  if (n == 0 || errno == EIO) {
    MarkHungUp(*p);
    return 0;
  }
  p->nothing_to_read.Note();
  return 0;
}

std::size_t ComWrite(int port, const std::uint8_t* data, std::size_t count) {
  ComPort* p = OpenPort(port);
  if (p == nullptr || count == 0 || p->hung_up) return 0;
  ssize_t n = write(Fd(p->fd), data, count);
  if (n > 0) {
    // Without modem lines a hung-up line refuses the write: one that went
    // through answers the carrier's next query.
    if (!p->modem_lines) p->carrier_present.Note();
    return static_cast<std::size_t>(n);
  }
  if (n < 0 && (errno == EPIPE || errno == EIO)) MarkHungUp(*p);
  return 0;
}

bool ComCarrier(int port) {
  ComPort* p = OpenPort(port);
  if (p == nullptr || p->hung_up) return false;
  if (HangupReceived()) return false;
  if (p->carrier_present.Holds()) return true;
  bool present;
  if (p->modem_lines) {
    int lines = 0;
    present = ioctl(Fd(p->fd), TIOCMGET, &lines) == 0 && (lines & TIOCM_CD) != 0;
  } else if (!QuietAtWaitEnd(p->fd.Get()) && PeerHungUp(*p)) {
    MarkHungUp(*p);
    present = false;
  } else {
    present = true;
  }
  if (present) {
    p->carrier_present.Note();
  } else {
    p->carrier_present.Forget();
  }
  return present;
}

bool ComClearToSend(int port) {
  ComPort* p = OpenPort(port);
  if (p == nullptr) return false;
  if (!p->modem_lines) return true;
  int lines = 0;
  if (ioctl(Fd(p->fd), TIOCMGET, &lines) != 0) return true;
  return (lines & TIOCM_CTS) != 0;
}

bool ComOutputDrained(int port) {
  ComPort* p = OpenPort(port);
  if (p == nullptr || p->hung_up) return true;  // nothing more will leave
  int queued = 0;
  if (ioctl(Fd(p->fd), TIOCOUTQ, &queued) != 0) return true;
  return queued == 0;
}

void ComClose(int port) {
  ComPort* p = OpenPort(port);
  if (p == nullptr) return;
  StopWaking(*p);
  *p = ComPort{};  // closes it; HUPCL is off: DTR stays up for the BBS
}

Handle ComHandle(int port) {
  ComPort* p = OpenPort(port);
  return p == nullptr ? Handle() : p->fd.Get();
}

}  // namespace platform
