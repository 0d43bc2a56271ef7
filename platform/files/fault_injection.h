// Deliberate failures of the file layer, for tests.
//
// Every host file operation (open, line read, write, close, erase,
// create-new, rename, seek, record read) counts itself and asks the hook
// whether it is the one that should fail. QUORBAR_FAIL_FILE_OP="N:CODE" makes
// the Nth operation of the process fail with DOS code CODE as if the host had
// refused it; QUORBAR_COUNT_FILE_OPS=<host path> makes the process write its
// total count there when it ends, so a test can walk N over a whole session,
// and on a second line the DOS name of the file whose operation it made fail
// (only when one was), so the test can tell which file an error must name.
// Only the programs the tests run have the hook (QUORBAR_TEST_HOOKS); in
// what ships it compiles to nothing and no variable is read.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

#ifdef QUORBAR_TEST_HOOKS
// Counts one operation on the named file; returns the DOS code it must fail
// with, or 0.
int InjectedFileFault(std::string_view dos_name);
// Writes the operation count (and the failed operation's file) to the file
// QUORBAR_COUNT_FILE_OPS names, once.
void ReportFileOperationCount();

namespace testing {
// Makes the nth file operation from now fail with code (1 = the next one);
// n <= 0 disarms.
void FailFileOperation(std::int64_t n, int code);
// The file operations counted since the process started.
std::int64_t FileOperationCount();
}  // namespace testing
#else
inline int InjectedFileFault(std::string_view) { return 0; }
inline void ReportFileOperationCount() {}
#endif

}  // namespace platform
