// The system's two colour-code vocabularies, as tables: the back-tick code
// (a back-tick and one character; foreground only) and the pipe code (a
// vertical bar and two digits, 00-15 foreground, 16-23 background). The
// door's colour-code writers use the same back-tick table.
#pragma once

#include <array>
#include <cstdint>

namespace qb {

struct BackTickCode {
  char code;
  std::uint8_t colour;
};

inline constexpr std::array<BackTickCode, 16> kBackTickCodes{{
    {'1', 1},  {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},
    {'7', 7},  {'8', 8},  {'9', 9},  {'0', 10}, {'!', 11}, {'@', 12},
    {'#', 13}, {'$', 14}, {'%', 15}, {'^', 15},
}};

// The colour of the back-tick code character c, or -1 when c forms no code.
constexpr int BackTickColour(char c) {
  for (const BackTickCode& entry : kBackTickCodes) {
    if (entry.code == c) return entry.colour;
  }
  return -1;
}

}  // namespace qb
