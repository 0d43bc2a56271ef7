// File presence, as every subsystem of QUORBAR tests it.
#pragma once

#include <string_view>

namespace qb {

// True when an entry of exactly that name exists and is neither a directory
// nor a volume label. The name is not altered: a relative name is looked up
// in the current directory only, with no search path.
bool FileExists(std::string_view name);
// Deletes the file when FileExists(name); a failed delete is not reported at
// once but stays pending as the I/O result.
void DeleteIfExists(std::string_view name);

}  // namespace qb
