// The data directory's warning. The bar shares its chat files with every
// node, so their directory belongs to the nodes' group; one that is open to
// every user is a sysop's mistake worth a line on the console, not a reason
// to refuse the session.
#include "bar/data_directory.h"

#include <string>

#include "chatfiles/chat_directory.h"
#include "common/strings.h"
#include "platform/console/console.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"

namespace qb {

void WarnIfDataDirectoryOpen() {
  if (!platform::DirectoryOpenToEveryone(chat.dataDirectory)) return;
  const std::string shown = chat.dataDirectory.empty()
                                ? std::string("The current directory")
                                : "The data directory " + chat.dataDirectory.str();
  platform::console::WriteLine("WARNING: " + shown + " is writable by every user;");
  platform::console::WriteLine(
      "any user can replace the chat files. Give the bar a directory of its own");
  platform::console::WriteLine("(mode 2770, the BBS's group).");
}

void WarnIfDataDirectoryUnended() {
  const std::string_view directory = chat.dataDirectory.view();
  if (directory.empty() || directory.back() == '\\' || directory.back() == '/') return;
  platform::console::WriteLine(
      "WARNING: The data directory in QUORBAR.dat lacks its closing backslash;");
  platform::console::WriteLine("the chat files are named " + std::string(directory) +
                               "NACT1.DAT and so on.");
  platform::console::WriteLine("Run QUORBAR CONFIG to mend it.");
}

void RefuseDataDirectoryControlByte() {
  const std::size_t at = DataDirectoryControlByte(chat.dataDirectory.view());
  if (at == std::string_view::npos) return;
  const auto byte = static_cast<unsigned char>(chat.dataDirectory.view()[at]);
  platform::console::WriteLine("The data directory in QUORBAR.dat holds a control character");
  platform::console::WriteLine("(code " + DecimalText(byte) + " at place " +
                               DecimalText(static_cast<std::int64_t>(at + 1)) +
                               "), which no directory name has.");
  platform::console::WriteLine("Run QUORBAR CONFIG to mend it.");
  platform::SetIoResult(platform::kPathNotFound, chat.dataDirectory.view());
  platform::CheckIo();
}

}  // namespace qb
