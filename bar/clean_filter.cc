// The clean-mode word filter over the word table.
#include "bar/clean_filter.h"

#include "common/strings.h"

namespace qb {

void ReplaceWord(Text<>& text, std::string_view word, std::string_view replacement) {
  // The search runs on an upper-cased copy, and its position is applied to the original, whose
  // other letters keep their case.
  const Text<> upper(UpCaseStr(text));
  const std::size_t p = upper.Pos(UpCaseStr(word));
  if (p == 0) return;
  text.Delete(p, word.size());
  text.Insert(replacement, p);
}

Text<> CleanFilter(std::string_view text) {
  Text<> copy(text);
  // Each row searches what earlier rows left; "class" comes out as "clButt".
  for (const CleanWord& row : kCleanWords) {
    if (Text<>(UpCaseStr(copy)).Pos(row.searched) != 0) {
      ReplaceWord(copy, row.removed, row.replacement);
    }
  }
  return copy;
}

}  // namespace qb
