// Whispers: a typed line with %WHIS goes to the one player it names.
#pragma once

namespace qb {

// Handles a typed line that contains %WHIS: sends it to the one player named
// right after the word (of this board; while the board is linked, else of
// another board), or says that nobody of that name is in the bar.
void Whisper();

}  // namespace qb
