// The whisper's target rule, shared by whispers to this board and to
// others: which name a typed %WHIS line addresses, and how the words that
// addressed it are cut from the line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/text.h"

namespace qb {

// The word that makes a typed line a whisper.
inline constexpr std::string_view kWhisperWord = "%WHIS";

// The whisper target's choice, for a typed line in upper case without codes
// and the candidates' names likewise: the index of the candidate whose name
// begins nearest after the %WHIS word (a name found only before it ranks
// last; on a tie the longer name), or -1 when none occurs. Empty names never
// match.
int ChooseWhisperTarget(std::string_view line, std::span<const std::string> names);
// Cuts the %WHIS word (and the character after it) and then the target's
// name from the typed line: its first occurrence at or after the place of
// the word, else its first occurrence anywhere, else nothing.
void CutWhisperWords(Text<>& line, std::string_view name);

}  // namespace qb
