// Installation. LORD's list of add-on modules, 3RDPARTY.DAT, is made of
// two-line entries (command line, description line) with comment lines
// (";" first) in between; the bar's entry is recognised by its description
// line and goes in front of everything already there. The list is rewritten
// through a new file renamed over the old one, so LORD never finds it
// half-written, and what was there is kept byte for byte, however many lines
// of whatever length (third_party_list.h).
//
// QUORBAR.dat is written twice: in LORD's directory (module directory, data
// directory) for the bar, and in the module directory (LORD directory, data
// directory) for the uninstaller.
//
// Nothing is written until the last question is answered; then the two
// copies of QUORBAR.dat, the entry in LORD's list and the announcement, in
// that order, each file replaced whole (the news appended to).
#include "config/install_module.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/file_presence.h"
#include "common/strings.h"
#include "common/text.h"
#include "config/con_prompts.h"
#include "config/con_write.h"
#include "config/lord_directory.h"
#include "config/third_party_list.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/files/io_result.h"
#include "platform/files/path_problem.h"
#include "platform/files/text_file.h"

namespace qb {

namespace {

constexpr std::string_view kBarDescription = "Live Chat In Quorvan's Bar";
constexpr std::string_view kAnnouncement[] = {
    "`2            Come talk to your friends or enemies in Quorvan's Bar.",
    "`.                                `2-`0=`2-`0=`2-`0=`2-",
};

bool IsComment(std::string_view line) { return !line.empty() && line.front() == ';'; }

// Reads the next line of the listing, passing over comments unless the
// comment is the file's last line.
std::string ReadListingLine(platform::TextFile& file) {
  std::string line;
  file.ReadLine(line);
  platform::CheckIo();
  while (IsComment(line) && !file.Eof()) {
    file.ReadLine(line);
    platform::CheckIo();
  }
  return line;
}

// The STOP screen. An entry of this very module whose QUORBAR.dat is gone
// is an install an older editor left half done: the sysop is told how to
// mend it.
void ShowAlreadyInstalled(platform::TextFile& list, std::string_view bar_command) {
  platform::console::WriteLine();
  ConWriteLine("           `%STOP!");
  ConWriteLine("         `0-=-=-=-");
  platform::console::WriteLine();
  ConWriteLine("  `2The Quorvan's Bar is already installed.");
  const std::string module_directory = ModuleDirectory();
  if (UpCaseStr(bar_command) == UpCaseStr(module_directory + "QUORBAR *") &&
      !FileExists("QUORBAR.dat")) {
    ConWrite("  `0");
    platform::console::WriteLine(module_directory + "QUORBAR.dat is missing:");
    ConWriteLine("  `0choose U to remove the bar's entry, then install again.");
  }
  platform::console::WriteLine();
  list.Close();
  platform::CheckIo();
  ConMorePrompt();
}

// Lists the entries of the open list, numbered in file order; true when the
// bar's own entry is among them (the listing then stops at it, and its
// command line is given).
bool ListEntries(platform::TextFile& list, std::string& bar_command) {
  for (int entry = 1;; ++entry) {
    const std::string command = ReadListingLine(list);
    const std::string description = ReadListingLine(list);
    if (!description.empty()) {
      ConWriteLine("          `2(`0" + DecimalText(entry) + "`2) " + description);
    }
    if (description == kBarDescription) {
      bar_command = command;
      return true;
    }
    const bool at_end = list.Eof();
    platform::CheckIo();
    if (at_end) return false;
  }
}

// Replaces the file whole in one rename, so a node that reads it meanwhile
// finds the old or the new lines, never a part.
void WriteLines(std::string_view name, const std::vector<std::string>& lines) {
  platform::TextFile file(name);
  file.RewriteReplacing();
  platform::CheckIo();
  for (const std::string& line : lines) {
    file.WriteLine(line);
    platform::CheckIo();
  }
  file.Close();
  platform::CheckIo();
}

void Announce(const std::string& lord_directory) {
  platform::TextFile news(lord_directory + "LOGNOW.TXT");
  news.Append();
  if (platform::IoResult() != 0) news.Rewrite();
  platform::CheckIo();
  for (std::string_view line : kAnnouncement) {
    news.WriteLine(line);
    platform::CheckIo();
  }
  news.Close();
  platform::CheckIo();
}

void ShowPathProblem(const std::string& problem) {
  if (!problem.empty()) ConWriteLine("`0" + problem + ".");
}

// The RAM-drive question, asked again while the answer names a directory
// the nodes could not use (a drive no setting maps, a directory that does
// not exist): refused at the prompt with what to make, before anything is
// written for it. Empty for no RAM drive.
std::string AskDataDirectory() {
  for (;;) {
    ConWriteLine("`2Would you like to use a RAM drive to help improve");
    ConWriteLine("`2the performance of `%Quorvan's Bar`2?");
    platform::console::WriteLine();
    if (!AskYesNo()) return {};
    // Every node writes the chat files there: a directory of the bar's own,
    // shared by the BBS's group only, keeps other local users out of them.
    ConWriteLine("`8(best a directory of the bar's own that only the BBS's group may write)");
    ConWriteLine("`2Please enter the path to your RAM drive:");
    std::string data_directory = AskPath("");
    platform::console::WriteLine();
    const std::string problem = platform::DirectoryProblem(data_directory);
    if (problem.empty()) return data_directory;
    ConWriteLine("`2That path is `4not `2valid.");
    ShowPathProblem(problem);
    platform::console::WriteLine();
  }
}

}  // namespace

std::string ModuleDirectory() { return WithTrailingBackslash(platform::CurrentDosDirectory()); }

void InstallModule() {
  ConHeading("Installing Quorvan's Bar");
  const Text<40> lord_directory = AskLordDirectory();
  platform::TextFile list;
  if (!OpenLordList(list, lord_directory)) return;
  ConWriteLine("`2That path is `%valid`2.");
  platform::console::WriteLine();
  ConWriteLine("         `%List of Current IGMs");
  ConWriteLine("        `0-=-=-=-=-=-=-=-=-=-=-=-");
  if (std::string bar_command; ListEntries(list, bar_command)) {
    ShowAlreadyInstalled(list, bar_command);
    return;
  }
  list.Close();
  platform::CheckIo();
  platform::console::WriteLine();
  ConMorePrompt();
  platform::console::WriteLine();

  // Every question is answered before anything is written: an install
  // stopped at any of them (the break key, the end of scripted input, the
  // editor killed) leaves LORD's files and the module's as they were.
  const std::string data_directory = AskDataDirectory();
  platform::console::WriteLine();
  ConWriteLine("`2Would you like to announce the arrival of `%Quorvan's Bar `2in");
  ConWriteLine("`2the daily happenings?");
  platform::console::WriteLine();
  const bool announce = AskYesNo();

  // The configuration first and the entry in LORD's list after it: LORD
  // never lists the bar without the files the bar and the uninstaller read.
  const std::string module_directory = ModuleDirectory();
  WriteLines(lord_directory + "QUORBAR" + ".DAT", {module_directory, data_directory});
  WriteLines(module_directory + "QUORBAR" + ".DAT", {lord_directory.str(), data_directory});
  platform::console::WriteLine();
  ConWrite(" `2Adding lines to `%3RDPARTY.DAT `2file..");
  const std::string list_name = lord_directory + "3RDPARTY.DAT";
  const std::string entry =
      module_directory + "QUORBAR *\r\n" + std::string(kBarDescription) + "\r\n";
  ReplaceList(list_name, entry + ReadListBytes(list_name));
  ConWriteLine("`0Done.");
  if (announce) Announce(lord_directory.str());

  platform::console::WriteLine();
  ConWrite("`2Quorvan's Bar is all setup and ready to go.  Have fun!");
  platform::console::WriteLine();
  ConMorePrompt();
}

}  // namespace qb
