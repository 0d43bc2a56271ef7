// The start-up error display of the door runtime: what the sysop sees on the
// local console when the node control file or the drop file cannot be used.
// The caller is sent nothing; the program ends with exit code 0 through the
// exit chain, as on every end.
#pragma once

#include <string_view>

namespace qb {

// Two bells, "ERROR: " + text and a line end, two bells, then (when given)
// one more line that names what to fix, a pause of two seconds, and the end
// with exit code 0.
[[noreturn]] void DoorStartupError(std::string_view text, std::string_view fix = {});

}  // namespace qb
