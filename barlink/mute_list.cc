/*
 * Reads words of the form board or name@board into mutes and tells from a set of them who is
 * silenced. Set, AddMute and RemoveMute all parse their lines with ParseMute, so two spellings of
 * one mute meet in a single form, the name in upper case. AddMute and RemoveMute change only the
 * vector they are given; reading and writing the file is the caller's work.
 */
#include "barlink/mute_list.h"

#include <algorithm>

#include "barlink/link_config.h"
#include "barlink/remote_text.h"
#include "common/strings.h"

namespace barlink {
namespace {

constexpr std::size_t kMaxMutedName = 30;

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool Comment(std::string_view line) {
  const std::string_view word = Trim(line);
  return word.empty() || word.front() == '#';
}

}  // namespace

std::optional<Mute> ParseMute(std::string_view word) {
  word = Trim(word);
  // The last '@' splits the word, since a board id holds none: "a@b@bet" gives the name part "a@b"
  // and the board "bet".
  const std::size_t at = word.rfind('@');
  Mute mute;
  mute.board = std::string(at == std::string_view::npos ? word : word.substr(at + 1));
  if (!ValidBoardId(mute.board)) return std::nullopt;
  if (at == std::string_view::npos) return mute;
  const std::string_view raw = word.substr(0, at);
  for (const char ch : raw) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and so be
    // refused as control characters.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127) return std::nullopt;
  }
  const std::string name = FromWire(raw);
  // A name the link would show otherwise (cut, codes gone, trimmed) is not
  // the name of any player it hears.
  if (name.empty() || name.size() > kMaxMutedName || SafeName(name) != name) return std::nullopt;
  mute.name = qb::UpCaseStr(name);
  return mute;
}

std::string MuteText(const Mute& mute) {
  return mute.name.empty() ? mute.board : ToWire(mute.name) + "@" + mute.board;
}

std::vector<std::string> MuteList::Set(const std::vector<std::string>& lines) {
  mutes_.clear();
  std::vector<std::string> bad;
  for (const std::string& line : lines) {
    if (Comment(line)) continue;
    if (const std::optional<Mute> mute = ParseMute(line)) {
      mutes_.insert(*mute);
    } else {
      bad.push_back(line);
    }
  }
  return bad;
}

bool MuteList::BoardMuted(std::string_view board) const {
  // An empty name is the key of a whole board, so a list with only MAL@evil does not mute the
  // board evil itself.
  return mutes_.contains(Mute{std::string(board), {}});
}

bool MuteList::PlayerMuted(std::string_view board, std::string_view name) const {
  return MuteOf(board, name).has_value();
}

std::optional<Mute> MuteList::MuteOf(std::string_view board, std::string_view name) const {
  if (BoardMuted(board)) return Mute{std::string(board), {}};
  Mute player{std::string(board), qb::UpCaseStr(name)};
  if (player.name.empty() || !mutes_.contains(player)) return std::nullopt;
  return player;
}

bool AddMute(std::vector<std::string>& lines, std::string_view word) {
  const std::optional<Mute> mute = ParseMute(word);
  if (!mute) return false;
  for (const std::string& line : lines) {
    // Parsed mutes are compared, not text: "mal@bet" finds "Mal@bet" there already. A line that is
    // no mute parses to nullopt and matches nothing.
    if (!Comment(line) && ParseMute(line) == mute) return false;
  }
  lines.emplace_back(Trim(word));
  return true;
}

bool RemoveMute(std::vector<std::string>& lines, const Mute& mute) {
  const auto gone = std::remove_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return !Comment(line) && ParseMute(line) == mute;
  });
  // Taken before the erase, which makes the iterator invalid.
  const bool removed = gone != lines.end();
  lines.erase(gone, lines.end());
  return removed;
}

}  // namespace barlink
