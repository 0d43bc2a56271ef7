// Local colour console output: texts with inline colour codes written to the
// local console without the door runtime.
#pragma once

#include <string>
#include <string_view>

namespace qb {

void ConWrite(std::string_view text);      // back-tick codes, no line end
void ConWriteLine(std::string_view text);  // back-tick codes, then a line end
void ConWritePipe(std::string_view text);  // pipe codes, no line end
// An 80-column centred line: pad + 1 blanks, the text, pad + 1 blanks, cut to 80.
std::string CenterText(std::string_view text);

}  // namespace qb
