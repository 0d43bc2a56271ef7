#include "chatfiles/shown_name.h"

namespace qb {

std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A back-tick and its follower go together, as the bar's scan reads
    // them: the follower is a code's character or written with the
    // back-tick, never a character of its own.
    if (name[i] == '`' && i + 1 < name.size()) {
      shown += name.substr(i, 2);
      ++i;
      continue;
    }
    shown += name[i] == kBoardMark ? kBoardMarkInName : name[i];
  }
  return shown;
}

}  // namespace qb
