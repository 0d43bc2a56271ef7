// Termination and the error log. BarExitStep is the bar's step in the exit
// chain (it runs last, after the door's own step): it records every abnormal
// end of a bar session in QUORBAR.ERR in the LORD directory and on the local
// console, removes the player's location file, and keeps the platform from
// printing its own run-time error report. An ordinary end (exit code 0)
// leaves no trace, but for the start-up error of a node whose console nobody
// watches, which the log is then the only place to tell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chatfiles/held_lines.h"
#include "common/error_text.h"
#include "platform/files/path_problem.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"

namespace qb {

inline constexpr std::string_view kErrorLogName = "QUORBAR.ERR";
inline constexpr std::string_view kLogProgramName = "Quorvan's Bar";
inline constexpr int kLogOpenAttempts = 15;

// Exactly four upper-case hexadecimal digits.
std::string Hex4(std::uint16_t value);
// "m/d/yyyy", no leading zeros in month and day.
std::string LogDate(const platform::Date& date);

// The lines of the two entries, as they go into QUORBAR.ERR (each line is
// written with CR LF).
std::vector<std::string> ErrorEntry(int code, platform::ErrorAddress address,
                                    const platform::Date& date);
std::vector<std::string> TerminationEntry(int code, const platform::Date& date);

// The lines under a run-time error that name what to mend, each made from
// the name of the file whose operation failed (empty when it has nothing to
// say): the file ("File: D:\CHAT\NACT2.DAT"), then its drive when that is
// what failed ("D: is not set up: set QUORBAR_DRIVE_D to its host
// directory").
using FixLine = std::string (*)(std::string_view failed_file);
inline constexpr std::array<FixLine, 2> kErrorFixLines{{
    platform::ErrorFileLine,
    platform::DriveProblem,
}};
// In an error entry of a node whose console nobody watches, they stand
// between the address and the closing rule.
std::vector<std::string> ErrorFixLines(std::string_view failed_file);

// A start-up error of the door on a node whose console nobody watches (the
// caller's own line, or the local screen off): an entry whose fourth line
// is "Start-up error", then the lines the console showed ("ERROR: ..." and
// the line that names the fix). The end is an ordinary one (exit code 0);
// on a watched console it leaves no entry.
inline constexpr std::string_view kStartupErrorLine = "Start-up error";
std::vector<std::string> StartupErrorEntry(const std::vector<std::string>& shown,
                                           const platform::Date& date);

void BarExitStep();

// Lines a session that ended could not deliver to a node (see
// chatfiles/held_lines.h): one line each on the local console, and an entry
// in the error log whose fourth line is "Lines not delivered", then
// "Node <n>: <lines>" for each ("The link: <lines>" for the link's outbox).
std::vector<std::string> UndeliveredEntry(const std::vector<UndeliveredLines>& lost,
                                          const platform::Date& date);
void LogUndeliveredLines(const std::vector<UndeliveredLines>& lost);

// A link file the session went on past (chatfiles/board_link.h:
// ReportLinkFileFault): a line on the local console, and an entry whose
// fourth line is "Link file not used", then the file ("File: ...") and
// what is wrong with it.
inline constexpr std::string_view kLinkFileFaultLine = "Link file not used";
std::vector<std::string> LinkFileFaultEntry(const std::string& file, const std::string& what,
                                            const platform::Date& date);
void LogLinkFileFault(const std::string& file, const std::string& what);

}  // namespace qb
