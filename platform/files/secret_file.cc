// Secret files: what every system judges alike, and the read of the first
// line from the file that was judged.
#include "platform/files/secret_file.h"

#include <string_view>

#include "platform/files/host_io.h"

namespace platform {

SecretFileStatus JudgeSecretFile(unsigned mode, unsigned owner, unsigned reader) {
  constexpr unsigned kGroupAndOthers = 077;
  constexpr unsigned kRoot = 0;
  if ((mode & kGroupAndOthers) != 0) return SecretFileStatus::kOpenToOthers;
  // A root-owned file is only readable by a reader that root let read it;
  // root itself reads the file of the user a link runs as.
  if (owner != reader && owner != kRoot && reader != kRoot) return SecretFileStatus::kForeignOwner;
  return SecretFileStatus::kRead;
}

SecretFileLine ReadSecretLine(Handle file) {
  SecretFileLine result{SecretFileStatus::kRead, {}};
  std::string line;
  char buffer[512];
  bool ended = false;
  while (!ended && line.size() <= kMaxSecretLine) {
    const long n = host_io::ReadSome(file, buffer, sizeof buffer);
    if (n < 0) return {SecretFileStatus::kUnreadable, {}};
    if (n == 0) break;
    const std::string_view got(buffer, static_cast<std::size_t>(n));
    const std::size_t newline = got.find('\n');
    line.append(got.substr(0, newline));
    ended = newline != std::string_view::npos;
  }
  // An empty file has no first line; a file of a bare line end has an
  // empty one.
  if (line.size() > kMaxSecretLine) return {SecretFileStatus::kTooLong, {}};
  if (!ended && line.empty()) return {SecretFileStatus::kUnreadable, {}};
  while (!line.empty() && line.back() == '\r') line.pop_back();
  result.line = std::move(line);
  return result;
}

}  // namespace platform
