/*
 * Carries the console's reads, writes and keyboard modes out on the standard descriptors, folding
 * errno into a few outcomes; a partial write is left for the caller to continue.
 */
#include "platform/console/terminal_io.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/descriptor_posix.h"

namespace platform::console::terminal_io {

namespace {

termios g_saved{};  // the keyboard's modes before MakeKeyboardRaw

}  // namespace

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

Written WriteSome(std::string_view bytes, bool output_is_terminal) {
  const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
  if (n > 0) return {Written::Kind::kSome, static_cast<std::size_t>(n)};
  if (n < 0 && errno == EINTR) return {Written::Kind::kAgain, 0};
  if (n < 0 && errno == EAGAIN) {
    // Waits at most 100 ms for room, so that a caller retrying on kAgain does not spin.
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    ::poll(&p, 1, 100);
    return {Written::Kind::kAgain, 0};
  }
  // EIO on a terminal means it hung up; on anything else it is a failed write, hence kRefused.
  const bool gone = n < 0 && (errno == EPIPE || (errno == EIO && output_is_terminal));
  return {gone ? Written::Kind::kGone : Written::Kind::kRefused, 0};
}

long ReadReady(char* buffer, std::size_t size) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A closed pipe can report POLLHUP without POLLIN; it must still reach read, whose 0 becomes -1.
  if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return 0;
  const ssize_t n = ::read(STDIN_FILENO, buffer, size);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return n <= 0 ? -1 : static_cast<long>(n);
}

bool MakeKeyboardRaw() {
  if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) return false;
  termios raw = g_saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  // With ICRNL off, Enter arrives as 13, not 10.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

// Call only after MakeKeyboardRaw has filled g_saved, which starts as all zeros.
void RestoreKeyboard() { ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved); }

Handle InputHandle() { return FdHandle(STDIN_FILENO); }

}  // namespace platform::console::terminal_io
