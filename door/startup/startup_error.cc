// One display for every start-up error, so the control file, each drop
// file reader and the link report the same way, and what they said is kept
// for the end.
#include "door/startup/startup_error.h"

#include "door/session/door_session.h"
#include "platform/console/console.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"

namespace qb {
namespace {

constexpr int kErrorPauseMs = 2000;
constexpr int kLinkFailurePauseMs = 3000;

std::vector<std::string>& ShownLines() {
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace

void DoorStartupError(std::string_view text, std::string_view fix) {
  std::vector<std::string>& shown = ShownLines();
  shown = {"ERROR: " + std::string(text)};
  if (!fix.empty()) shown.emplace_back(fix);
  platform::console::Write("\a\a");
  platform::console::WriteLine(shown.front());
  platform::console::Write("\a\a");
  if (!fix.empty()) platform::console::WriteLine(fix);
  platform::Pause(kErrorPauseMs);
  platform::Halt(0);
}

void DoorLinkFailure(const std::vector<std::string>& lines) {
  ShownLines() = lines;
  platform::console::WriteLine();
  for (const std::string& line : lines) platform::console::WriteLine(line);
  platform::Pause(kLinkFailurePauseMs);
  platform::Halt(0);
}

const std::vector<std::string>& DoorStartupErrorLines() { return ShownLines(); }

bool DoorConsoleUnwatched() { return door.config.stdioLink || door.config.localScreenOff; }

}  // namespace qb
