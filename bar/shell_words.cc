/*
 * Answers the words a shell user gives as first argument, writing plain lines and ending the
 * program itself. RunProgram tries it last, after CONFIG and node numbers, so coming back from
 * here means the argument is unknown and the problem screen follows.
 */
#include "bar/shell_words.h"

#include <array>

#include "bar/who_command.h"
#include "common/strings.h"
#include "platform/console/plain_output.h"
#include "platform/process/exit_chain.h"
#include "version/program_version.h"

namespace qb {
namespace {

// At most 79 columns a line.
constexpr std::array<std::string_view, 15> kUsage = {
    "Usage: QUORBAR                    the hint to run the configuration editor",
    "       QUORBAR CONFIG             the configuration editor: install the bar",
    "                                  into LORD or remove it (from the bar's own",
    "                                  directory)",
    "       QUORBAR <node> [switches]  a bar session for that node, as LORD",
    "                                  starts it from LORD's directory",
    "       QUORBAR WHO [directory]    who is in the bar now (LORD's directory:",
    "                                  the current one, or the one given)",
    "       QUORBAR --version | --help",
    "Door switches (a line of the node control file wins over its switch):",
    "  /B<speed> /C<port> /F /H /L /M<xx> /N<node> /P<drop directory> /R /V /W",
    "  /A[host:]port /S /TON /TOFF /TAUTO /UON /UOFF /UAUTO",
    "The node control file is NODE<node>.DAT in LORD's directory (else zizidi.ctl).",
    "Settings: QUORBAR_COM<n> (a COM port's device), QUORBAR_DRIVE_<L> (a drive).",
    "Manual: man 6 QUORBAR",
};

}  // namespace

void RunShellWord(std::string_view argument) {
  // Both options are compared as typed, so --HELP matches nothing here and returns to the caller.
  if (argument == "--version") {
    platform::WriteOutputLine(VersionLine("QUORBAR"));
    platform::Halt(0);
  }
  if (argument == "--help") {
    for (const std::string_view line : kUsage) platform::WriteOutputLine(line);
    platform::Halt(0);
  }
  // RunWho reads the optional directory from the second program argument itself and ends in Halt,
  // so nothing is passed on.
  if (UpCaseStr(argument) == "WHO") RunWho();
}

}  // namespace qb
