#include "chatfiles/board_link.h"

#include <algorithm>

#include "chatfiles/chat_directory.h"
#include "platform/files/file_entries.h"

namespace qb {

std::string LinkFieldText(std::string_view text, std::size_t max) {
  std::string field(text.substr(0, std::min(text.size(), max)));
  for (char& ch : field) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127 || byte == 255) ch = '.';
  }
  return field;
}

std::string LinkFileName(std::string_view name) {
  return chat.dataDirectory.str() + std::string(name);
}

bool BoardLinked() { return platform::PlainFileAsSpelled(LinkFileName(kLinkMarkName)); }

}  // namespace qb
