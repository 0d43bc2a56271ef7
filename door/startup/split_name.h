// The split-name rule of the drop files, which the local logon follows too
// for the name typed at the console.
#pragma once

#include <string_view>

#include "common/text.h"

namespace qb {

// The characters before the first blank are the first name, every non-blank
// character after it, in order, the last name. With zero_is_blank a zero
// byte counts as a blank too (the padded name fields of PCBOARD.SYS and
// INFO.BBS).
void SplitName(std::string_view name, Text<30>* first, Text<30>* last, bool zero_is_blank = false);

}  // namespace qb
