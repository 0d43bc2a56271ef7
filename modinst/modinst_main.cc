// modinst: registers the Sorvenna add-on module with LORD by appending its
// two-line entry (command line, description line) to the 3rdparty.dat in
// the current directory. The sysop's answer is copied into the command line
// exactly as typed. Plain text on the console throughout; line input as DOS
// gives it, so what is left of a typed line serves the next key read.
// --version and --help answer a shell; any other argument is not looked at.
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/plain_output.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"
#include "version/program_version.h"

namespace {

constexpr std::string_view kListName = "3rdparty.dat";
constexpr std::string_view kCommandLead = "Tavik * ";
constexpr std::string_view kDescription = "`6Sorvenna `$Veldmarch";
constexpr std::string_view kClosingLine =
    "More tales of the Veldmarch wait in the other Sorvenna add-ons for LORD.";

constexpr std::string_view kUsage[] = {
    "Usage: modinst              registers the Sorvenna add-on with LORD: asks for",
    "                            LORD's path and appends the entry to the",
    "                            3rdparty.dat of the current directory (LORD's)",
    "       modinst --version | --help",
    "Manual: man 6 modinst",
};

// --version and --help end the program with their answer.
void AnswerShell() {
  const std::string_view word = platform::ParamStr(1);
  if (word == "--version") {
    platform::WriteOutputLine(qb::VersionLine("modinst"));
    platform::Halt(0);
  }
  if (word == "--help") {
    for (const std::string_view line : kUsage) platform::WriteOutputLine(line);
    platform::Halt(0);
  }
}

void PressAnyKey() {
  platform::console::WriteLine("<Press A key>");
  platform::console::ReadChar();
}

// Appends the entry, both lines in one write at the close; any failure is a
// run-time error, and a list that could not take the whole entry (a full
// disk) is left as it was, never with half an entry that would shift LORD's
// pairs of lines.
void AppendEntry(const std::string& answer) {
  platform::TextFile list(kListName);
  list.Append();
  platform::CheckIo();
  list.WriteLine(std::string(kCommandLead) + answer);
  platform::CheckIo();
  list.WriteLine(kDescription);
  platform::CheckIo();
  list.Close();
  platform::CheckIo();
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetProgramArguments(argc, argv);
  platform::console::Init();
  AnswerShell();

  platform::console::ClrScr();
  platform::console::WriteLine();
  platform::console::WriteLine("Sorvenna");
  platform::console::WriteLine();
  platform::console::WriteLine("Enter your Lord path eg: c:\\lord ");
  std::string answer;
  platform::console::ReadLine(answer);

  if (platform::FindEntry(kListName)) {
    platform::console::ClrScr();
    AppendEntry(answer);
    platform::console::WriteLine();
    platform::console::WriteLine("Sorvenna the Veldmarch has been installed.");
    platform::console::WriteLine(kClosingLine);
    PressAnyKey();
  } else {
    platform::console::WriteLine("Your 3rdparty.dat is not in this Directory.");
  }
  platform::console::WriteLine();
  PressAnyKey();
  platform::Halt(0);
}
