// LORD's 3RDPARTY.DAT as the installer lists it: entries of a command line
// and a description line, comments between them. Drive C: is the working
// directory, so the offered LORD directory C:\LORD\ is ours; the keys take
// the offered path, pass the pauses and answer no to the RAM drive and the
// news. The install ends normally or with a run-time error of the file
// layer, never otherwise.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "config/install_module.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qb::fuzz::Setup();
  ::setenv("QUORBAR_DRIVE_C", qb::fuzz::HostDir().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Reset();
  std::filesystem::create_directory(qb::fuzz::HostDir() + "/LORD");
  qb::fuzz::Put("LORD/3RDPARTY.DAT", qb::fuzz::AsText(data, size));
  qb::fuzz::TypeKeys("\r NN ");
  int code = 0;
  if (!qb::fuzz::RunUntilEnd(qb::InstallModule, &code) && code == 0) std::abort();
  return 0;
}
