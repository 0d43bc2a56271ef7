// The configuration editor's screen furniture and questions on the local
// console: the heading of every screen, the <MORE> pause, the yes/no
// questions and the path questions. Keys come from the local keyboard, one at
// a time and without echo; each question echoes its own answer.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// Clears the screen in light grey on black and shows the title and a rule,
// centred on rows 2 and 3; the cursor stands at the start of row 5.
void ConHeading(std::string_view title);
// "<MORE>" at the cursor until a key is pressed; then the prompt vanishes and
// the cursor is back where it began.
void ConMorePrompt();
// Waits for Enter, N or Y in either case, ignoring every other key; echoes
// the answer's capital and a line end. Enter is the default answer.
bool ReadYesNo(bool enter_means_yes);
// The installer's question line " Choice [Y] : ", answered by ReadYesNo with
// Enter meaning Y.
bool AskYesNo();
// A white colon and a 40-cell blue field edited from initial; the answer is
// upper-cased and ends in a backslash ("\" for an empty answer).
std::string AskPath(std::string_view initial);

}  // namespace qb
