// Parsing HOST:PORT and connecting with a bounded wait: an address that does
// not answer must not hold the door's start-up for minutes.
#include "platform/links/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/descriptor_posix.h"
#include "platform/files/unique_handle.h"

namespace platform {
namespace {

constexpr const char* kDefaultHost = "127.0.0.1";

bool ValidPort(const std::string& port) {
  // At most five digits, and nothing but digits, so stol below can neither throw nor see a sign or
  // a space. Leading zeros pass: "00080" is port 80.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long value = std::stol(port);
  return value >= 1 && value <= 65535;
}

// One address: 0 when connected, else the errno (ETIMEDOUT when no answer).
int TryConnect(const addrinfo& address, int timeout_ms, int* fd_out) {
  // Non-blocking from the start, so connect returns at once with EINPROGRESS and the poll below
  // sets how long to wait. An early return closes the socket through its UniqueHandle.
  UniqueHandle fd = OwnFd(socket(
      address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol));
  if (!fd.Valid()) return errno;
  int error = 0;
  if (connect(Fd(fd), address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd p{Fd(fd), POLLOUT, 0};
      int n;
      do {
        n = poll(&p, 1, timeout_ms);
      } while (n < 0 && errno == EINTR);
      if (n == 0) {
        error = ETIMEDOUT;
      } else {
        // poll also wakes when the attempt has failed, so writability alone proves nothing.
        // SO_ERROR holds the outcome: 0 when connected, else the errno to report.
        socklen_t length = sizeof error;
        if (getsockopt(Fd(fd), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
    }
  }
  if (error != 0) return error;
  // The caller gets a blocking socket; StreamPort passes MSG_DONTWAIT on each call instead.
  fcntl(Fd(fd), F_SETFL, fcntl(Fd(fd), F_GETFL) & ~O_NONBLOCK);
  *fd_out = Fd(fd.Release());
  return 0;
}

}  // namespace

HostPort ParseHostPort(std::string_view text, std::string& error) {
  error.clear();
  HostPort result;
  std::string_view port = text;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "write an IPv6 address as [ADDRESS]:PORT, not " + std::string(text);
      return result;
    }
    // For "[::1]:2323" close is 4: the host is the 3 characters from 1, "::1", and the port starts
    // at 6.
    result.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    // A second colon means a bare IPv6 address, where the port cannot be told from the last group:
    // in "::1:23" the first colon is at 0, the last at 3.
    if (text.find(':') != colon) {
      error = "write an IPv6 address as [ADDRESS]:PORT, not " + std::string(text);
      return result;
    }
    result.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  }
  // Reached with no host by "2323", ":2323" and "[]:2323" alike.
  if (result.host.empty()) result.host = kDefaultHost;
  result.port = std::string(port);
  // On a bad port the result still carries the rejected text, so callers must test error first, as
  // ConnectTcp does.
  if (!ValidPort(result.port)) {
    error = "no port from 1 to 65535 in \"" + std::string(text) + "\"";
  }
  return result;
}

Handle ConnectTcp(std::string_view host_port, int timeout_ms, std::string& error) {
  HostPort target = ParseHostPort(host_port, error);
  if (!error.empty()) return Handle();
  const std::string shown =
      (target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host) + ":" +
      target.port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  if (int status = getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &addresses);
      status != 0) {
    error = "cannot find host " + target.host + ": " + gai_strerror(status);
    return Handle();
  }
  int fd = -1;
  // Each failed address overwrites this, so the message gives the reason of the last one tried.
  int last_error = ECONNREFUSED;
  for (const addrinfo* a = addresses; a != nullptr && fd < 0; a = a->ai_next) {
    last_error = TryConnect(*a, timeout_ms, &fd);
  }
  freeaddrinfo(addresses);
  if (fd < 0) {
    error =
        "cannot connect to " + shown + ": " +
        (last_error == ETIMEDOUT ? "no answer in " + std::to_string(timeout_ms / 1000) + " seconds"
                                 : std::string(std::strerror(last_error)));
  }
  return FdHandle(fd);
}

}  // namespace platform
