/*
 * Answers who may come in from two separate sources: Admits goes by the board list fixed at
 * construction, while Hears and Lists go by the mutes. Reload replaces the mutes through SetMutes,
 * which also logs the difference between the old set and the new. The two told sets only keep the
 * log short; they never change an answer.
 */
#include "barlink/stranger_gate.h"

#include "barlink/inbound.h"
#include "barlink/list_file.h"
#include "barlink/log.h"
#include "chatfiles/board_link.h"

namespace barlink {
namespace {

// Boards outside the list are told once each, up to this many; a flood of
// made-up ids then goes unlogged rather than grow the set.
constexpr std::size_t kMaxRefusedTold = 1024;

// A mute without a player name stands for the whole board.
std::string Said(const Mute& mute) {
  return mute.name.empty() ? "board " + mute.board : MuteText(mute);
}

}  // namespace

StrangerGate::StrangerGate(std::vector<std::string> accepted)
    : accepted_(accepted.begin(), accepted.end()) {}

bool StrangerGate::Reload() {
  const std::string file = qb::LinkFileName(kMuteListName);
  ListRead read;
  std::string error;
  if (!ReadListFile(file, read, error)) {
    // The mutes last read stand until the file can be read again.
    if (error != readError_) Log("cannot read the mute list: " + error);
    readError_ = error;
    return false;
  }
  readError_.clear();
  // lines_ is unset until the first read, so even an empty file goes through SetMutes once.
  if (lines_ && *lines_ == read.lines) return false;
  if (read.cut) {
    Log(file + ": only its first " + std::to_string(kMaxListLines) + " lines are read");
  }
  return SetMutes(read.lines);
}

bool StrangerGate::SetMutes(const std::vector<std::string>& lines) {
  // Kept before the lines are judged, so an unchanged file with a bad line is complained of once,
  // not at each Reload.
  lines_ = lines;
  // A copy, because Set replaces the mutes it is compared with.
  const std::set<Mute> before = mutes_.mutes();
  for (const std::string& bad : mutes_.Set(lines)) {
    Log(std::string(kMuteListName) + ": \"" + qb::LinkFieldText(bad, 64) +
        "\" is no board id or name@board id; it mutes nobody");
  }
  const std::set<Mute>& now = mutes_.mutes();
  if (before == now) return false;
  for (const Mute& mute : now) {
    if (!before.contains(mute)) Log("muted " + Said(mute));
  }
  for (const Mute& mute : before) {
    if (!now.contains(mute)) {
      Log("unmuted " + Said(mute));
      // Forgotten here, so that the same mute set again later logs its first drop anew.
      droppedTold_.erase(mute);
    }
  }
  return true;
}

bool StrangerGate::Admits(std::string_view board) {
  if (accepted_.empty() || accepted_.contains(board)) return true;
  // Once the set is full a new board is still refused, only without a log line.
  if (!refusedTold_.contains(board) && refusedTold_.size() < kMaxRefusedTold) {
    refusedTold_.emplace(board);
    Log("dropped a message from " + LogWord(board) +
        ": the board is not among the boards of the configuration; its other messages are "
        "dropped unlogged");
  }
  return false;
}

bool StrangerGate::Hears(std::string_view board, std::string_view name) {
  const std::optional<Mute> mute = mutes_.MuteOf(board, name);
  if (!mute) return true;
  if (droppedTold_.insert(*mute).second) Log("dropped a line of " + Said(*mute) + ": muted");
  return false;
}

bool StrangerGate::Lists(std::string_view board, std::string_view name) const {
  return !mutes_.PlayerMuted(board, name);
}

}  // namespace barlink
