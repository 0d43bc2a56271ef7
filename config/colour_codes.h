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

// Pipe codes by number: a range of code numbers and what it sets. The colour
// is the code number minus the range's first number.
struct PipeCodeRange {
  std::uint8_t first;
  std::uint8_t last;
  bool background;
};

inline constexpr std::array<PipeCodeRange, 2> kPipeCodes{{
    {0, 15, false},  // |00 black ... |15 white
    {16, 23, true},  // |16 black ... |23 light grey background
}};

struct PipeCode {
  bool valid = false;
  bool background = false;
  std::uint8_t colour = 0;
};

// The pipe code of the two characters after a vertical bar; not valid when
// they are not two digits naming a code in the table.
constexpr PipeCode PipeCodeOf(char first, char second) {
  if (first < '0' || first > '9' || second < '0' || second > '9') return {};
  const int number = (first - '0') * 10 + (second - '0');
  for (const PipeCodeRange& range : kPipeCodes) {
    if (number >= range.first && number <= range.last)
      return {true, range.background, static_cast<std::uint8_t>(number - range.first)};
  }
  return {};
}

}  // namespace qb
