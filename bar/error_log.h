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

#include "platform/files/path_problem.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"

namespace qb {

inline constexpr std::string_view kErrorLogName = "QUORBAR.ERR";
inline constexpr std::string_view kLogProgramName = "Quorvan's Bar";
inline constexpr int kLogOpenAttempts = 15;

// The category label of an error code: codes lo..hi share a label.
struct ErrorCategory {
  int lo, hi;
  std::string_view label;  // 16 characters
};
inline constexpr std::string_view kUnknownErrorLabel = "UNKNOWN ERROR  :";
inline constexpr std::array<ErrorCategory, 4> kErrorCategories{{
    {1, 99, "DOS ERROR      :"},
    {100, 149, "I/O ERROR      :"},
    {150, 199, "CRITICAL ERROR :"},
    {200, 249, "FATAL ERROR    :"},
}};

struct ErrorMessage {
  int code;
  std::string_view text;
};
inline constexpr std::array<ErrorMessage, 37> kErrorMessages{{
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Bad file handle"},
    {12, "Bad file access code"},
    {15, "Bad drive number"},
    {16, "Can't remove current dir"},
    {17, "Can't rename across drives"},
    {100, "Disk read error, read past eof on Typed File"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Bad numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown diskette unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown diskette type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check"},
    {202, "Stack overflow"},
    {203, "Heap overflow (Not enough memory to run)"},
    {204, "Bad pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Bad floating point operation"},
}};

// The category label immediately followed by the message (or the code in
// decimal when the table has no message for it).
std::string ErrorText(int code);
// The code and its message for a line of text: "error 5 (File access
// denied)", or "error 18" for a code the table has no message for.
std::string ErrorReason(int code);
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

// Lines a session that ended could not deliver to a node (see held_lines.h):
// one line each on the local console, and an entry in the error log whose
// fourth line is "Lines not delivered", then "Node <n>: <lines>" for each
// ("The link: <lines>" for the link's outbox).
struct UndeliveredLines {
  int node = 0;
  std::size_t lines = 0;
};
std::vector<std::string> UndeliveredEntry(const std::vector<UndeliveredLines>& lost,
                                          const platform::Date& date);
void LogUndeliveredLines(const std::vector<UndeliveredLines>& lost);

}  // namespace qb
