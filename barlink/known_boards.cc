/*
 * Settles the name a board is shown with from its id and the name it claims. KnownBoards decides
 * this in memory with two maps, id to pinned name and upper-cased name to the id holding it.
 * PinnedNames fills them from the list file, then turns each event into a log line and writes the
 * whole file again after a new pin. Load has to run before names are shown, since it also reserves
 * this board's own name.
 */
#include "barlink/known_boards.h"

#include <iterator>

#include "barlink/link_config.h"
#include "barlink/list_file.h"
#include "barlink/log.h"
#include "barlink/remote_text.h"
#include "chatfiles/board_link.h"
#include "common/strings.h"

namespace barlink {
namespace {

// Boards whose event was told are remembered up to this many; then the
// list starts anew (a board may be told twice, never without end).
constexpr std::size_t kMaxTold = 4096;

// Whether a name ends in " (id)", the form of a board without a pin.
bool ReadsAsWithId(std::string_view name) {
  if (!name.ends_with(')')) return false;
  const std::size_t open = name.rfind(" (");
  if (open == std::string_view::npos) return false;
  // The length leaves out the two characters of " (" and the closing one: "Den (beta)" has size 10
  // and open 3, so 4 characters from 5 on, "beta", are checked.
  return ValidBoardId(name.substr(open + 2, name.size() - open - 3));
}

std::string Quoted(std::string_view name) { return "\"" + ToWire(name) + "\""; }

}  // namespace

std::optional<Pin> ParsePin(std::string_view line) {
  const std::size_t blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos) return std::nullopt;
  // Only the first blank splits, so "beta Beta Den" gives the id "beta" and the name "Beta Den".
  // The name is converted and made safe before the checks below, which thus judge it as it will be
  // shown.
  Pin pin{std::string(line.substr(0, blank)), SafeName(FromWire(line.substr(blank + 1)))};
  if (!ValidBoardId(pin.id) || pin.name.empty() || ReadsAsWithId(pin.name)) return std::nullopt;
  return pin;
}

std::string PinLine(const Pin& pin) { return pin.id + " " + ToWire(pin.name); }

std::string NameWithId(std::string_view name, std::string_view id) {
  return std::string(name) + " (" + std::string(id) + ")";
}

std::size_t KnownBoards::Load(const std::vector<std::string>& lines) {
  names_.clear();
  owners_.clear();
  std::size_t refused = 0;
  for (const std::string& line : lines) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;  // a sysop's note
    const std::optional<Pin> pin = ParsePin(line);
    const std::string upper = pin ? qb::UpCaseStr(pin->name) : std::string();
    // The first line wins: after "beta Den", both "beta Other" and "gamma DEN" are refused, so an
    // id has one name and a name one id.
    if (!pin || names_.size() >= kMaxPins || names_.contains(pin->id) || owners_.contains(upper)) {
      ++refused;
      continue;
    }
    names_.emplace(pin->id, pin->name);
    owners_.emplace(upper, pin->id);
  }
  return refused;
}

void KnownBoards::Reserve(std::string_view id, std::string_view name) {
  const std::string upper = qb::UpCaseStr(name);
  // A pin of it to another board (one met before this board took the
  // name) no longer holds.
  for (auto it = names_.begin(); it != names_.end();) {
    it = it->first != id && qb::UpCaseStr(it->second) == upper ? names_.erase(it) : std::next(it);
  }
  // Assigned rather than emplaced, to replace an owner that Load took from the file. With no entry
  // made in names_, Lines does not write it out.
  owners_[upper] = std::string(id);
}

std::vector<std::string> KnownBoards::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(names_.size());
  for (const auto& [id, name] : names_) lines.push_back(PinLine({id, name}));
  return lines;
}

// One memory serves all the events: a board told for one of them is not told for another until the
// set is emptied.
bool KnownBoards::Tell(std::string_view id) {
  if (told_.contains(id)) return false;
  if (told_.size() >= kMaxTold) told_.clear();
  told_.emplace(id);
  return true;
}

KnownBoards::Shown KnownBoards::Show(std::string_view id, std::string_view claimed) {
  using Event = Shown::Event;
  if (const auto pinned = names_.find(id); pinned != names_.end()) {
    const bool same = qb::UpCaseStr(pinned->second) == qb::UpCaseStr(claimed);
    // Tell marks the board, so it is asked only when there is something to tell; a matching name
    // leaves the board's one telling unused.
    return {pinned->second, !same && Tell(id) ? Event::kRenamed : Event::kNone, {}};
  }
  const std::string with_id = NameWithId(claimed, id);
  const std::string upper = qb::UpCaseStr(claimed);
  if (claimed.empty() || ReadsAsWithId(claimed)) {
    return {with_id, Tell(id) ? Event::kOddName : Event::kNone, {}};
  }
  if (const auto owner = owners_.find(upper); owner != owners_.end()) {
    return {with_id, Tell(id) ? Event::kTaken : Event::kNone, owner->second};
  }
  // Checked after the owner, so a taken name is reported as taken even when the list is full.
  if (names_.size() >= kMaxPins) return {with_id, Tell(id) ? Event::kFull : Event::kNone, {}};
  names_.emplace(std::string(id), std::string(claimed));
  owners_.emplace(upper, std::string(id));
  // Needs no Tell: the id is now in names_, so its next message ends at the first branch.
  return {std::string(claimed), Event::kPinned, {}};
}

void PinnedNames::Load(std::string_view own_id, std::string_view own_name) {
  const std::string file = qb::LinkFileName(kKnownBoardsName);
  ListRead read;
  std::string error;
  if (!ReadListFile(file, read, error)) {
    // Without its pins the link would pin anew whatever it meets first.
    Log("cannot read the pinned names of boards: " + error + "; none is pinned until it is mended");
    known_.Reserve(own_id, own_name);
    return;
  }
  const std::size_t refused = known_.Load(read.lines);
  // Has to follow Load, which clears owners_ and would lose the reservation.
  known_.Reserve(own_id, own_name);
  if (refused > 0 || read.cut) {
    Log(file + ": " + std::to_string(refused + (read.cut ? 1 : 0)) +
        " line(s) pin no board (\"id name\", each id and name once, at most " +
        std::to_string(KnownBoards::kMaxPins) + ")");
  }
}

std::string PinnedNames::Shown(std::string_view id, std::string_view claimed) {
  using Event = KnownBoards::Shown::Event;
  KnownBoards::Shown shown = known_.Show(id, claimed);
  const std::string board = "board " + std::string(id);
  switch (shown.event) {
    case Event::kNone:
      break;
    case Event::kPinned: {
      Log("pinned the name " + Quoted(shown.name) + " to " + board);
      std::string error;
      // If the write fails, the pin still holds in memory, and the next new pin writes it too,
      // since Lines gives the full list.
      if (!WriteListFile(qb::LinkFileName(kKnownBoardsName), known_.Lines(), error)) {
        Log("cannot write the pinned names of boards: " + error);
      }
      break;
    }
    case Event::kTaken:
      Log(board + " calls itself " + Quoted(claimed) + ", the name pinned to board " + shown.other +
          ": shown as " + Quoted(shown.name));
      break;
    case Event::kRenamed:
      Log(board + " calls itself " + Quoted(claimed) + ": shown as " + Quoted(shown.name) +
          ", the name pinned to it in " + std::string(kKnownBoardsName));
      break;
    case Event::kFull:
      Log(board + " is shown as " + Quoted(shown.name) + ": " + std::string(kKnownBoardsName) +
          " pins " + std::to_string(KnownBoards::kMaxPins) + " boards already");
      break;
    case Event::kOddName:
      Log(board + " calls itself " + Quoted(claimed) +
          ", which reads as another board's: shown as " + Quoted(shown.name));
      break;
  }
  return std::move(shown.name);
}

}  // namespace barlink
