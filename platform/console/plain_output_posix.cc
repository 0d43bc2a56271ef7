// Plain lines on standard output and standard error, written at once (no
// buffer of the program's own stands between a line and a reader that waits
// for it).
#include "platform/console/plain_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "platform/files/dos_error.h"
#include "platform/process/exit_chain.h"
#include "platform/text/cp437.h"

namespace platform {
namespace {

std::string ShownLine(std::string_view text) {
  const bool utf8 = console::LocaleIsUtf8();
  std::string out;
  out.reserve(text.size() + 1);
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch < 32 || ch == 127) {
      out += '.';
    } else if (ch >= 128 && utf8) {
      AppendUtf8(out, Cp437CodePoint(ch));
    } else {
      out += c;
    }
  }
  out += '\n';
  return out;
}

// False when the stream refused the write for another reason than a reader
// that has gone.
bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && errno == EPIPE;
    }
  }
  return true;
}

}  // namespace

void TakeStandardStreams() {
  static bool taken = false;
  if (taken) return;
  taken = true;
  console::ReleaseStandardStreams();
}

void WriteOutputLine(std::string_view text) {
  TakeStandardStreams();
  if (!WriteAll(STDOUT_FILENO, ShownLine(text))) {
    RunErrorAt(kDiskWriteError, __builtin_return_address(0));
  }
}

void WriteErrorLine(std::string_view text) {
  TakeStandardStreams();
  WriteAll(STDERR_FILENO, ShownLine(text));
}

}  // namespace platform
