// The system's two colour-code vocabularies, as tables: the back-tick code
// (a back-tick and one character; foreground only) and the pipe code (a
// vertical bar and two digits, 00-15 foreground, 16-23 background). The
// local console's writers and the door's colour-code writers share the
// back-tick table and its scan.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.h"

namespace qb {

struct BackTickCode {
  char code;
  std::uint8_t colour;
};

inline constexpr std::array<BackTickCode, 16> kBackTickCodes{{
    {'1', 1},
    {'2', 2},
    {'3', 3},
    {'4', 4},
    {'5', 5},
    {'6', 6},
    {'7', 7},
    {'8', 8},
    {'9', 9},
    {'0', 10},
    {'!', 11},
    {'@', 12},
    {'#', 13},
    {'$', 14},
    {'%', 15},
    {'^', 15},
}};

// The colour of the back-tick code character c, or -1 when c forms no code.
constexpr int BackTickColour(char c) {
  for (const BackTickCode& entry : kBackTickCodes) {
    if (entry.code == c) return entry.colour;
  }
  return -1;
}

// The back-tick scan, walking text once. Each ordinary character goes to
// write on its own, and so does a back-tick that ends the text; a back-tick
// whose follower forms no code goes to write together with it, as one piece
// of two characters; each code goes to set_fore with its colour. The pieces
// are views into text, in order.
template <typename Write, typename SetFore>
void ScanBackTickCodes(std::string_view text, Write write, SetFore set_fore) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '`' || i + 1 == text.size()) {
      write(text.substr(i, 1));
      ++i;
      continue;
    }
    const int colour = BackTickColour(text[i + 1]);
    if (colour >= 0) {
      set_fore(colour);
    } else {
      write(text.substr(i, 2));
    }
    i += 2;
  }
}

// The text without its back-tick codes: each back-tick goes with the
// character after it; a back-tick at the very end goes alone.
Text<> StripCodes(std::string_view text);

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
