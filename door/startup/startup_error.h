// The start-up error display of the door runtime: what the sysop sees on the
// local console when the node control file or the drop file cannot be used,
// or the caller's link does not open. The caller is sent nothing; the
// program ends with exit code 0 through the exit chain, as on every end.
// What the display said is kept until the end, for an application that also
// records it where a sysop will read it: a node whose console nobody
// watches (the caller's own line, or the local screen off) has no other
// witness.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qb {

// Two bells, "ERROR: " + text and a line end, two bells, then (when given)
// one more line that names what to fix, a pause of two seconds, and the end
// with exit code 0.
[[noreturn]] void DoorStartupError(std::string_view text, std::string_view fix = {});

// The caller's link did not open: an empty line, then the lines (the
// driver's complaint, the line that names the fix), a pause of three
// seconds, and the end with exit code 0.
[[noreturn]] void DoorLinkFailure(const std::vector<std::string>& lines);

// The lines the start-up error that ends the program showed, without bells
// or empty lines ("ERROR: Invalid parameter", then its fix); empty while no
// start-up error has been shown.
const std::vector<std::string>& DoorStartupErrorLines();

// True when no sysop sees the local console: the caller's line is the
// console's own standard input and output (STDIO, /S), or the local screen
// is off (/V).
bool DoorConsoleUnwatched();

}  // namespace qb
