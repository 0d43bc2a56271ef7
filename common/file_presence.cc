#include "common/file_presence.h"

#include "platform/dos_file.h"

namespace qb {

bool FileExists(std::string_view name) {
  platform::DirEntry entry;
  return platform::FindEntry(name, &entry) && !entry.directory && !entry.volume_label;
}

void DeleteIfExists(std::string_view name) {
  if (FileExists(name)) platform::Erase(name);
}

}  // namespace qb
