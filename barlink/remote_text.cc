#include "barlink/remote_text.h"

#include "chatfiles/shown_name.h"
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
  return qb::ShownName(name) + qb::kBoardMark + qb::ShownName(board_name);
}

std::string RemoteText(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  // The bar's own scan decides what is a code, so what stays is read by
  // the node's scan as the same characters (no code is left, none formed).
  qb::ScanBackTickCodes(
      text, [&](std::string_view piece) { plain += piece; }, [](int) {});
  std::string shown;
  shown.reserve(plain.size());
  for (const char ch : plain) {
    // A blank after a blank goes; it is never the follower of a back-tick.
    if (ch == ' ' && !shown.empty() && shown.back() == ' ') continue;
    shown += ch;
  }
  return shown;
}

std::vector<std::string> LinesReadWhole(std::string_view head, std::string_view text,
                                        std::size_t width) {
  // A piece of the text (a character, or a back-tick and its follower) is
  // at most two characters: a room of two always makes headway.
  const std::size_t room = width >= head.size() + 2 ? width - head.size() : 2;
  std::vector<std::size_t> ends;  // where each piece of the text ends
  ends.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' && i + 1 < text.size()) ++i;
    ends.push_back(i + 1);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  auto next = ends.begin();
  while (text.size() - start > room) {
    std::size_t cut = start;
    std::size_t after_blank = start;
    for (; next != ends.end() && *next - start <= room; ++next) {
      cut = *next;
      if (text[cut - 1] == ' ') after_blank = cut;
    }
    if (after_blank - start > room / 2) cut = after_blank;
    while (next != ends.begin() && *(next - 1) > cut) --next;
    lines.push_back(std::string(head) + std::string(text.substr(start, cut - start)));
    start = cut;
  }
  lines.push_back(std::string(head) + std::string(text.substr(start)));
  return lines;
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
