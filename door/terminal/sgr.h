// The SGR tables of the door's colour output. A door foreground value is
// 0-31: colour mod 8, +8 bright (SGR 1), +16 blinking (SGR 5); a background
// is 0-7. Going from one foreground class to another adds the attributes the
// new value needs, or resets (SGR 0) when it must lose one; after a reset
// the background is sent again unless it is black. The builders that read
// these tables are SgrForFore, SgrForBack and SgrForColor (door_output.h).
#pragma once

#include <array>
#include <string_view>

namespace qb {

// SGR parameters by colour mod 8 (the PC's order: black, blue, green, cyan,
// red, magenta, brown, light grey).
struct SgrColour {
  int fore;
  int back;
};
inline constexpr std::array<SgrColour, 8> kSgrColours{{
    {30, 40},
    {34, 44},
    {32, 42},
    {36, 46},
    {31, 41},
    {35, 45},
    {33, 43},
    {37, 47},
}};

// Attribute prefix for a change of foreground class: [new class][current
// class], where the class is value div 8 (normal, bright, blinking, bright
// blinking). `reset` marks the prefixes that begin with SGR 0.
struct SgrPrefix {
  std::string_view text;
  bool reset;
};
inline constexpr std::array<std::array<SgrPrefix, 4>, 4> kSgrClassPrefix{{
    {{{"", false}, {"0;", true}, {"0;", true}, {"0;", true}}},
    {{{"1;", false}, {"", false}, {"0;1;", true}, {"0;1;", true}}},
    {{{"5;", false}, {"0;5;", true}, {"", false}, {"0;5;", true}}},
    {{{"1;5;", false}, {"5;", false}, {"1;", false}, {"", false}}},
}};

inline constexpr std::string_view kSgrPlainReset = "\x1b[0m";
inline constexpr int kMaxDoorFore = 31;
inline constexpr int kMaxDoorBack = 7;

}  // namespace qb
