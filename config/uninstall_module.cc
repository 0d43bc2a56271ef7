// Uninstallation. The bar's entry is found by its command line: the last
// line of 3RDPARTY.DAT that holds "QUORBAR" goes, and the description line
// after it; every other byte stays as it was. The list is rewritten through
// a new file renamed over the old one, so LORD never finds it half-written.
//
// An install that an older editor left half done (the entry in LORD's list,
// no QUORBAR.dat in the module directory) is mended from here: the sysop
// names LORD's directory, and only the entry whose command line starts this
// very module goes, so another board's or directory's bar is never touched.
#include "config/uninstall_module.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_presence.h"
#include "common/strings.h"
#include "common/text.h"
#include "config/con_prompts.h"
#include "config/con_write.h"
#include "config/install_module.h"
#include "config/lord_directory.h"
#include "config/third_party_list.h"
#include "platform/console/console.h"
#include "platform/files/io_result.h"
#include "platform/files/path_problem.h"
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

// A line in a colour, its text written as it is (a path may hold a back-tick).
void ShowLine(std::string_view colour_code, std::string_view text) {
  ConWrite(colour_code);
  platform::console::WriteLine(text);
}

// The module's QUORBAR.dat is missing: asks for LORD's directory and takes
// this module's entry (its command line, in any letter case, and the line
// after it) out of the list there. Nothing is written unless it is found.
void RemoveEntryOfThisModule() {
  const std::string module_directory = ModuleDirectory();
  ShowLine("`0", module_directory + std::string(kConfigName) +
                     " is missing: give LORD's directory to remove the bar's entry.");
  platform::console::WriteLine();
  const Text<40> lord_directory = AskLordDirectory();
  platform::TextFile list;
  if (!OpenLordList(list, lord_directory)) return;
  std::string bytes;
  list.ReadRest(bytes);
  platform::CheckIo();
  list.Close();
  platform::CheckIo();

  const std::string command = module_directory + "QUORBAR *";
  const std::string list_name = lord_directory + "3RDPARTY.DAT";
  const std::vector<ListLine> lines = ListLines(bytes);
  std::size_t entry_line = 0;  // 1-based; 0 while none is this module's
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    if (UpCaseStr(lines[number - 1].text) == UpCaseStr(command)) entry_line = number;
  }
  if (entry_line == 0) {
    ShowLine("`2", list_name + " holds no entry " + command + ": nothing was changed.");
  } else {
    ReplaceList(list_name, WithoutLines(bytes, lines, entry_line, 2));
    ShowLine("`2",
             "Removed the bar's entry " + lines[entry_line - 1].text + " from " + list_name + ".");
  }
  platform::console::WriteLine();
  ConMorePrompt();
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
    // The file that is missing is the module's own record of LORD's
    // directory; without it the entry can still go, given the directory.
    if (!FileExists(kConfigName)) {
      RemoveEntryOfThisModule();
      return;
    }
    if (const std::string problem = platform::OpenProblem(kConfigName); !problem.empty()) {
      ShowLine("`0", problem + ".");
    }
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
