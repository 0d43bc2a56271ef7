// LORD's directory as the sysop names it: the question the installation
// asks (and the uninstaller, when the module's own record of it is gone),
// and LORD's list opened there, with what keeps it from opening said when
// it will not.
#pragma once

#include "common/text.h"
#include "platform/files/text_file.h"

namespace qb {

// The question and the path field, initially C:\LORD\; the answer is
// upper-cased and ends in a backslash, two line ends follow it.
Text<40> AskLordDirectory();

// Opens 3RDPARTY.DAT in the directory for reading. When it will not open:
// "That path is not valid.", a line saying why (the drive setting to make,
// the directory that was not found, the list's own reason), a pause for a
// key, and false; nothing is written.
[[nodiscard]] bool OpenLordList(platform::TextFile& list, const Text<40>& lord_directory);

}  // namespace qb
