// The clean-mode word filter: seven rude words swapped for mild ones in what
// a player with clean mode on posts. Matching is by substring and ignores
// letter case; one pass replaces at most the first occurrence per word.
#pragma once

#include <array>
#include <string_view>

#include "common/text.h"

namespace qb {

struct CleanWord {
  std::string_view searched;  // upper case
  std::string_view removed;   // mixed case; upper-cased it equals searched
  std::string_view replacement;
};

// Applied in this order.
inline constexpr std::array<CleanWord, 7> kCleanWords{{
    {"FUCK", "Fuck", "Fart"},
    {"SHIT", "Shit", "Poop"},
    {"DAMN", "Damn", "Darn"},
    {"ASS", "Ass", "Butt"},
    {"HELL", "Hell", "Heck"},
    {"PISS", "Piss", "Pee"},
    {"BITCH", "Bitch", "Brat"},
}};

Text<> CleanFilter(std::string_view text);
// Replaces the first occurrence of word (letter case ignored) by replacement,
// exactly as written; the result is cut to 255 characters.
void ReplaceWord(Text<>& text, std::string_view word, std::string_view replacement);

}  // namespace qb
