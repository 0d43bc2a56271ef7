// PCBOARD.SYS in the 14/15 layout: the drop file as the BBS wrote it.
#include "fuzz/drop_file_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qb::fuzz::FuzzDropFile(6, "PCBOARD.SYS", data, size);
}
