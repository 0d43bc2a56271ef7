// One drop file read per input. Whatever the file holds, the reader must
// come back (it only ends the program when the file cannot be opened, and
// here it always exists) with the caller's time cut to the sysop's maximum.
#include "fuzz/drop_file_support.h"

#include <cstdlib>

#include "door/session/door_session.h"
#include "door/startup/drop_files.h"
#include "fuzz/fuzz_support.h"

namespace qb::fuzz {

int FuzzDropFile(std::uint8_t drop_file_type, std::string_view file_name, const std::uint8_t* data,
                 std::size_t size) {
  Setup();
  Reset();
  door.config.dropFileType = drop_file_type;
  door.caller.nodeNumber = 1;
  door.config.maxTime = 120;
  Put(file_name, AsText(data, size));
  // The file is there: no start-up error.
  if (!RunUntilEnd([] { door.caller = ReadDropFile(door.caller); })) std::abort();
  if (door.caller.minutesAllowed > static_cast<int>(door.config.maxTime)) std::abort();
  return 0;
}

}  // namespace qb::fuzz
