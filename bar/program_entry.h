// The program entry: the choice of run mode by the first argument, the two
// local-only screens that send the sysop to the configuration editor, and
// what follows a bar session.
#pragma once

namespace qb {

// No argument: the hint screen; CONFIG in any letter case: the configuration
// editor; a whole number: a bar session for that node; anything else: the
// problem screen; --version, --help and WHO answer a shell (shell_words.h).
// Every end goes through the exit chain.
[[noreturn]] void RunProgram();

// On the local console only. The hint screen clears it first; the problem
// screen writes below what is there.
void ShowConfigHint();
void ShowProblemScreen();

// Removes the player's location file OUT.<player number> in the LORD
// directory. Nothing happens before the node info file has given the player
// number, or when the file cannot be opened; a failed close or delete is a
// run-time error.
void RemoveOutFile();

}  // namespace qb
