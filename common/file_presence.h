// File presence, as every subsystem of QUORBAR tests it.
#pragma once

#include <string_view>

namespace qb {

// True when an entry of exactly that name exists and is a plain file: neither
// a directory nor a volume label, nor a link, FIFO or device, which another
// user may have planted in a shared directory. The name is not altered: a
// relative name is looked up in the current directory only, with no search
// path.
bool FileExists(std::string_view name);
// Deletes the file when FileExists(name), so a planted link or FIFO is left
// where it is (it is no file of ours); a failed delete is not reported at
// once but stays pending as the I/O result.
void DeleteIfExists(std::string_view name);

}  // namespace qb
