// TRIBBS.SYS: the drop file as the BBS wrote it.
#include "fuzz/drop_file_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qb::fuzz::FuzzDropFile(14, "TRIBBS.SYS", data, size);
}
