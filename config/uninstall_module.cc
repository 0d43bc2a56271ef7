// Uninstallation. The bar's entry is found by its command line: the last
// line of 3RDPARTY.DAT that holds "QUORBAR" goes, and the description line
// after it; every other byte stays as it was. The list is rewritten through
// a new file renamed over the old one, so LORD never finds it half-written.
#include "config/uninstall_module.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_presence.h"
#include "common/text.h"
#include "config/con_prompts.h"
#include "config/con_write.h"
#include "config/third_party_list.h"
#include "platform/console/console.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/process/exit_chain.h"

namespace qb {

namespace {

constexpr std::string_view kConfigName = "QUORBAR.dat";
constexpr std::string_view kCommandMark = "QUORBAR";

// The LORD directory as line 1 of the module directory's QUORBAR.dat, or
// false when that file cannot be opened.
bool ReadLordDirectory(Text<40>& lord_directory) {
  platform::TextFile config(kConfigName);
  config.Reset();
  if (platform::IoResult() != 0) return false;
  std::string line;
  config.ReadLine(line, Text<40>::kMax);
  platform::CheckIo();
  lord_directory = line;
  config.Close();
  platform::CheckIo();
  return true;
}

void RemoveConfigCopy(std::string_view name) {
  DeleteIfExists(name);
  platform::CheckIo();
}

}  // namespace

void UninstallModule() {
  ConHeading("Uninstalling Quorvan's Bar");
  ConWrite("`2Are you sure you want to uninstall Quorvan's Bar `0[`%N`0]`2?");
  if (!ReadYesNo(false)) return;

  platform::console::WriteLine();
  ConWrite("`2Stripping lines from the `%3RDPARTY.DAT `2file....");
  Text<40> lord_directory;
  if (!ReadLordDirectory(lord_directory)) {
    platform::console::WriteLine();
    ConWriteLine("`4Unable to locate the 3RDPARTY.DAT file.");
    platform::console::WriteLine();
    ConMorePrompt();
    return;
  }

  const std::string list_name = lord_directory + "3rdparty.dat";
  const std::string bytes = ReadListBytes(list_name);
  const std::vector<ListLine> lines = ListLines(bytes);
  std::size_t entry_line = 0;  // 1-based; 0 while no line holds the mark
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    if (lines[number - 1].text.find(kCommandMark) != std::string::npos) entry_line = number;
  }

  if (entry_line == 0) {
    platform::console::WriteLine("Quorvan's Bar has not been installed yet!");
    platform::Halt(0);
  }

  // The command line and the description line after it (when there is one);
  // every other byte stays.
  ReplaceList(list_name, WithoutLines(bytes, lines, entry_line, 2));
  ConWriteLine("`0Done.");
  platform::console::WriteLine();
  ConWrite("`2Removing configuration files...");

  RemoveConfigCopy(kConfigName);
  RemoveConfigCopy(lord_directory + "QUORBAR" + ".dat");
  ConWriteLine("`0Done.");
  platform::console::WriteLine();
  ConMorePrompt();
}

}  // namespace qb
