/*
 * Splits a name at its first blank and closes up the rest: "MARY ANN LEE" gives MARY and ANNLEE.
 */
#include "door/startup/split_name.h"

#include <string>

namespace qb {

void SplitName(std::string_view name, Text<30>* first, Text<30>* last, bool zero_is_blank) {
  auto is_blank = [zero_is_blank](char c) { return c == ' ' || (zero_is_blank && c == '\0'); };
  std::size_t end = 0;
  while (end < name.size() && !is_blank(name[end])) ++end;
  *first = name.substr(0, end);
  std::string rest;
  // Without a blank, i starts past the end and the last name is empty.
  for (std::size_t i = end + 1; i < name.size(); ++i) {
    if (!is_blank(name[i])) rest += name[i];
  }
  *last = rest;
}

}  // namespace qb
