// QUORBAR.dat as the bar reads it at start-up: line 2 is the data directory.
// The file is there, so the read ends the program only for a control
// character in the data directory, which it refuses as a path not found.
#include <cstdlib>
#include <string_view>

#include "bar/bar.h"
#include "chatfiles/chat_directory.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/dos_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::fuzz::Put("QUORBAR.dat", qb::fuzz::AsText(data, size));
  int code = 0;
  if (!qb::fuzz::RunUntilEnd(qb::ReadConfiguration, &code)) {
    const bool refused =
        qb::DataDirectoryControlByte(qb::chat.dataDirectory.view()) != std::string_view::npos;
    if (!refused || code != platform::kPathNotFound) std::abort();
  }
  return 0;
}
