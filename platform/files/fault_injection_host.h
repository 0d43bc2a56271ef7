// The one host step of the fault-injection counter: writing its report.
#pragma once

#include <string>

namespace platform {

#ifdef QUORBAR_TEST_HOOKS
// Writes text as the whole of the file at the host path (created or
// truncated, never through a link); a failure is not told.
void WriteCountFile(const char* path, const std::string& text);
#endif

}  // namespace platform
