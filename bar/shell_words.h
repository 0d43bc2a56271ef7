// The words QUORBAR takes from a shell besides its run modes: --version,
// --help and WHO (any letter case, as CONFIG). Each answers on standard
// output and ends the program; every other first argument keeps its run
// mode.
#pragma once

#include <string_view>

namespace qb {

// Runs the word's answer and ends the program when the argument is one of
// the words; returns otherwise.
void RunShellWord(std::string_view argument);

}  // namespace qb
