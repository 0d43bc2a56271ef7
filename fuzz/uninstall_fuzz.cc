// LORD's 3RDPARTY.DAT as the uninstaller reads it: the last line holding
// QUORBAR goes with the line after it. Drive C: is the working directory;
// the module directory's QUORBAR.dat names C:\LORD\. Without an entry the
// program ends with code 0; otherwise the dialogue comes back.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "config/uninstall_module.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qb::fuzz::Setup();
  ::setenv("QUORBAR_DRIVE_C", qb::fuzz::HostDir().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Reset();
  std::filesystem::create_directory(qb::fuzz::HostDir() + "/LORD");
  qb::fuzz::Put("QUORBAR.dat", "C:\\LORD\\\r\n\r\n");
  qb::fuzz::Put("LORD/QUORBAR.dat", "C:\\\r\n\r\n");
  qb::fuzz::Put("LORD/3rdparty.dat", qb::fuzz::AsText(data, size));
  qb::fuzz::TypeKeys("Y ");
  int code = -1;
  const bool ran = qb::fuzz::RunUntilEnd(qb::UninstallModule, &code);
  std::fprintf(stderr, "ran=%d code=%d\n", ran ? 1 : 0, code);
  if (!ran && code != 0) std::abort();
  return 0;
}
