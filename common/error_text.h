// The texts of the DOS and run-time error codes: the category labels and
// messages that the error log shows, and the reason a line of text gives.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qb {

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
}  // namespace qb
