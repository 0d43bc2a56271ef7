// DORINFO1.DEF of an RBBS node 1: the drop file as the BBS wrote it.
#include "fuzz/drop_file_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qb::fuzz::FuzzDropFile(7, "DORINFO1.DEF", data, size);
}
