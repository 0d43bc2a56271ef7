// Lines of the add-on list found in its bytes, by the rules of the file
// layer's line reader, and the list read and replaced as bytes.
#include "config/third_party_list.h"

#include <algorithm>

#include "platform/files/io_result.h"
#include "platform/files/text_file.h"

namespace qb {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kLineMax = 255;

}  // namespace

std::vector<ListLine> ListLines(std::string_view bytes) {
  // Without a Ctrl-Z, find gives npos and the minimum turns that into the size.
  const std::size_t stop = std::min(bytes.find(kCtrlZ), bytes.size());
  std::vector<ListLine> lines;
  std::size_t at = 0;
  while (at < stop) {
    ListLine line;
    line.begin = at;
    std::size_t text_end = at;
    while (text_end < stop && bytes[text_end] != '\r' && bytes[text_end] != '\n') ++text_end;
    // Only the text is cut at 255 characters; begin and end still span the whole line, so removing
    // a 300-character line leaves no tail behind.
    line.text.assign(bytes.substr(at, std::min(text_end - at, kLineMax)));
    at = text_end;
    if (at < stop) {
      const bool cr = bytes[at] == '\r';
      ++at;
      // CR LF has to count as one line end, or an empty line would appear between a command line
      // and its description.
      if (cr && at < stop && bytes[at] == '\n') ++at;
    }
    line.end = at;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The offsets are only good for the very bytes that ListLines was given.
std::string WithoutLines(std::string_view bytes, const std::vector<ListLine>& lines,
                         std::size_t first, std::size_t count) {
  if (first == 0 || first > lines.size() || count == 0) return std::string(bytes);
  // With 5 lines, first 5 and count 2 give min(6, 5) = 5, so only the last line goes.
  const std::size_t last = std::min(first + count - 1, lines.size());
  std::string kept(bytes.substr(0, lines[first - 1].begin));
  // The tail runs to the end of bytes, past where ListLines stopped, which keeps a Ctrl-Z and what
  // follows.
  kept.append(bytes.substr(lines[last - 1].end));
  return kept;
}

std::string ReadListBytes(std::string_view name) {
  platform::TextFile file(name);
  file.Reset();
  platform::CheckIo();
  std::string bytes;
  file.ReadRest(bytes);
  platform::CheckIo();
  file.Close();
  platform::CheckIo();
  return bytes;
}

void ReplaceList(std::string_view name, std::string_view bytes) {
  platform::TextFile file(name);
  file.RewriteReplacing();
  platform::CheckIo();
  file.Write(bytes);
  platform::CheckIo();
  file.Close();
  platform::CheckIo();
}

}  // namespace qb
