#include "barlink/remote_text.h"

#include "common/colour_codes.h"
#include "platform/text/cp437.h"

namespace barlink {

std::string SafeName(std::string_view name) {
  // Filtered before the codes go, so that no control character can hide
  // behind a back-tick.
  std::string stripped = qb::StripCodes(SharedFileText(name, kMaxText)).str();
  const std::size_t first = stripped.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Cut before the end is trimmed, so that a cut at a blank leaves none.
  stripped = stripped.substr(first, kMaxName);
  return stripped.substr(0, stripped.find_last_not_of(' ') + 1);
}

std::string RemoteShownName(std::string_view name, std::string_view board_name) {
  return std::string(name) + "@" + std::string(board_name);
}

std::string ToWire(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }

std::string FromWire(std::string_view utf8) {
  std::string out;
  platform::Utf8ToCp437 decoder;
  decoder.Feed(utf8, out);
  decoder.Finish(out);
  return out;
}

}  // namespace barlink
