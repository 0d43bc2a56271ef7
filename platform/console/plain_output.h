// Lines for a shell: what a program answers to a command typed at a shell or
// run by a BBS menu (its version, its usage, who is in the bar) goes straight
// to standard output or standard error as lines of text, not through the
// screen model, whatever standard output is. The first such line takes the
// standard streams from the console, which then draws nothing.
//
// Code page 437 shows as the locale does: its glyphs under a UTF-8 locale,
// the bytes themselves under any other. Every control character shows as
// '.', so that a name read from a shared file cannot steer the terminal or
// the script that reads the output.
#pragma once

#include <string_view>

namespace platform {

// Takes the standard streams from the console now, for a command that may
// end before its first line: nothing the console would show reaches them.
void TakeStandardStreams();

// A reader that has gone (a closed pipe) drops the rest; any other refused
// write is the run-time error of a refused disk write (101).
void WriteOutputLine(std::string_view text);
// Standard error; a refused write is dropped.
void WriteErrorLine(std::string_view text);

}  // namespace platform
