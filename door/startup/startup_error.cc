// One display for every start-up error, so the control file and each drop
// file reader report the same way.
#include "door/startup/startup_error.h"

#include <string>

#include "platform/console/console.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"

namespace qb {

void DoorStartupError(std::string_view text, std::string_view fix) {
  platform::console::Write("\a\a");
  platform::console::WriteLine("ERROR: " + std::string(text));
  platform::console::Write("\a\a");
  if (!fix.empty()) platform::console::WriteLine(fix);
  platform::Pause(2000);
  platform::Halt(0);
}

}  // namespace qb
