#include "common/file_presence.h"

#include "platform/files/file_entries.h"

namespace qb {

bool FileExists(std::string_view name) {
  platform::DirEntry entry;
  // A link, FIFO or device is no file: only a plain file counts.
  return platform::FindEntry(name, &entry) && !entry.directory && !entry.volume_label &&
         !entry.special;
}

void DeleteIfExists(std::string_view name) {
  if (FileExists(name)) platform::Erase(name);
}

}  // namespace qb
