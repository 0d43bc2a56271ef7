/*
 * Builds the link files' names and field texts and tells from the mark file whether the board is
 * linked. Names rest on chat.dataDirectory, which must be read first. Faults go to one hook shared
 * by the whole program, and are dropped while none is set.
 */
#include "chatfiles/board_link.h"

#include <algorithm>

#include "chatfiles/chat_directory.h"
#include "platform/files/file_entries.h"

namespace qb {

std::string LinkFieldText(std::string_view text, std::size_t max) {
  std::string field(text.substr(0, std::min(text.size(), max)));
  for (char& ch : field) {
    const auto byte = static_cast<unsigned char>(ch);
    // Replaced one for one, so the length stays: "a", TAB, "b" becomes "a.b".
    if (byte < 32 || byte == 127 || byte == 255) ch = '.';
  }
  return field;
}

std::string LinkFileName(std::string_view name) {
  return chat.dataDirectory.str() + std::string(name);
}

namespace {

LinkFileFaultHook g_fault_hook = nullptr;

}  // namespace

void SetLinkFileFaultHook(LinkFileFaultHook hook) { g_fault_hook = hook; }

void ReportLinkFileFault(const std::string& file, const std::string& what) {
  if (g_fault_hook != nullptr) g_fault_hook(file, what);
}

bool BoardLinked() {
  const std::string mark = LinkFileName(kLinkMarkName);
  switch (platform::LookAsSpelled(mark).kind) {
    case platform::SpelledEntry::Kind::kPlainFile:
      return true;
    case platform::SpelledEntry::Kind::kOther:
      ReportLinkFileFault(mark, "it is no plain file");
      return false;
    // No mark is the plain unlinked case, so nothing is reported.
    case platform::SpelledEntry::Kind::kNone:
      break;
  }
  return false;
}

}  // namespace qb
