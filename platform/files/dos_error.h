// DOS and runtime error codes, as file operations and run-time errors report
// them. Codes 1-99 are the operating system's, 100-106 the file layer's own.
#pragma once

namespace platform {

enum DosError : int {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,  // also: a directory where a file is wanted, read-only media
  kBadHandle = 6,
  kFileExists = 80,  // a create-new found the file present
  kReadPastEnd = 100,
  kDiskWriteError = 101,  // also: disk full
  kFileNotAssigned = 102,
  kFileNotOpen = 103,
  kNotOpenForInput = 104,
  kNotOpenForOutput = 105,
};

// Maps a host errno value onto the DOS code a PC would have reported.
int DosErrorFromErrno(int host_errno);

}  // namespace platform
