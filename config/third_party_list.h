// LORD's add-on list, 3RDPARTY.DAT, as the bytes on disk: the lines a text
// reader sees in it, and where each of them lies, so that a rewrite can leave
// out some lines and keep every other byte as it was (other modules' lines of
// any length, a Ctrl-Z and whatever follows it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct ListLine {
  std::size_t begin = 0;  // offset of the first character
  std::size_t end = 0;    // offset after the line end (CR LF, LF or CR), if any
  std::string text;       // as a line read gives it: at most 255 characters
};

// The lines up to the first Ctrl-Z, as reading the file line by line until
// its end gives them: CR LF, a lone LF and a lone CR end a line; an empty file
// has none.
std::vector<ListLine> ListLines(std::string_view bytes);

// The bytes without lines[first - 1] to lines[first + count - 2] (1-based),
// each with its line end; lines past the last one are ignored.
std::string WithoutLines(std::string_view bytes, const std::vector<ListLine>& lines,
                         std::size_t first, std::size_t count);

// The whole list as it is on disk; a failure is a run-time error.
std::string ReadListBytes(std::string_view name);
// Puts the bytes in place of the list in one rename, the old file's owner,
// group and mode kept; a failure is a run-time error and leaves the old list.
void ReplaceList(std::string_view name, std::string_view bytes);

}  // namespace qb
