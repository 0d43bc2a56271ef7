// QUORBAR.dat as the bar reads it at start-up: line 2 is the data directory.
#include <cstdlib>

#include "bar/bar.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::fuzz::Put("QUORBAR.dat", qb::fuzz::AsText(data, size));
  if (!qb::fuzz::RunUntilEnd(qb::ReadConfiguration)) std::abort();  // the file is there
  return 0;
}
