// The names of the boards this board has met, pinned to their ids as a
// known-hosts file pins keys: BARLINK.IDS in the data directory, one board
// a line, its id, a blank and its name (UTF-8, as barlink.conf is written);
// '#' begins a note, which the link's next rewrite of the file leaves out.
//
//   beta Beta Den
//   dragon Dragon's Lair
//
// A board is known by its id, which its broker account vouches for; the
// name its messages give is only a claim. The first name a board is met
// with is pinned to it, unless another board's pin holds that name (letter
// case aside) or the list is full; from then on the board is shown with
// its pinned name, whatever its messages say. A board without a pin is
// shown as "name (id)", a form no pin may take, so every board's shown name
// is its own. To let a board keep a new name, the sysop removes its line
// while the link is stopped.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace barlink {

inline constexpr std::string_view kKnownBoardsName = "BARLINK.IDS";

struct Pin {
  std::string id;
  std::string name;  // code page 437, as shown
};

// A line of the file; nullopt for one that is no pin (a bad id, no name, a
// name that reads as "name (id)").
std::optional<Pin> ParsePin(std::string_view line);
std::string PinLine(const Pin& pin);

// "name (id)": how a board without a pin is shown.
std::string NameWithId(std::string_view name, std::string_view id);

class KnownBoards {
 public:
  static constexpr std::size_t kMaxPins = 1024;

  // Takes the pins of the file's lines; a second pin of an id or of a name
  // is no pin. The number of lines that were none.
  std::size_t Load(const std::vector<std::string>& lines);
  // This board's own name, which no other board may be shown with (its
  // players would pass for this board's own), after Load; kept out of the
  // file, and a pin of it to another board is dropped.
  void Reserve(std::string_view id, std::string_view name);
  std::vector<std::string> Lines() const;

  struct Shown {
    enum class Event {
      kNone,
      kPinned,   // met for the first time: its name is pinned to it
      kTaken,    // claims a name pinned to another board (other)
      kRenamed,  // claims another name than its pin
      kFull,     // met, but the list has no room
      kOddName,  // claims a name that reads as "name (id)"
    };
    std::string name;
    Event event = Event::kNone;  // told once per board
    std::string other;           // kTaken: the board the name is pinned to
  };
  // The name to show for a board whose message claims `claimed` (already
  // made safe to show), pinning it when it is new.
  Shown Show(std::string_view id, std::string_view claimed);

 private:
  bool Tell(std::string_view id);

  std::map<std::string, std::string, std::less<>> names_;   // id -> pinned name
  std::map<std::string, std::string, std::less<>> owners_;  // the name in upper case -> id
  std::set<std::string, std::less<>> told_;                 // boards whose event was told
};

// The link's pins: read from the file at start, each event logged, a new
// pin written at once.
class PinnedNames {
 public:
  // own_id, own_name: this board's, reserved.
  void Load(std::string_view own_id, std::string_view own_name);
  std::string Shown(std::string_view id, std::string_view claimed);

 private:
  KnownBoards known_;
};

}  // namespace barlink
