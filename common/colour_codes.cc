/*
 * Deletes two characters at each back-tick of a copy until none remains.
 */
#include "common/colour_codes.h"

namespace qb {

Text<> StripCodes(std::string_view text) {
  Text<> stripped(text);
  for (std::size_t p = stripped.Pos("`"); p != 0; p = stripped.Pos("`")) {
    stripped.Delete(p, 2);
  }
  return stripped;
}

}  // namespace qb
