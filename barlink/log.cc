/*
 * Writes each event to standard error as one prefixed line, flushed at once.
 */
#include "barlink/log.h"

#include <cstdio>
#include <string>

namespace barlink {

void Log(std::string_view event) {
  const std::string line = "barlink: " + std::string(event) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace barlink
