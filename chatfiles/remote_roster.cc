#include "chatfiles/remote_roster.h"

#include "chatfiles/board_link.h"
#include "chatfiles/lock_file.h"
#include "common/colour_codes.h"
#include "common/error_text.h"
#include "common/strings.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/waiting/clock.h"

namespace qb {
namespace {

constexpr char kSeparator = '\t';
constexpr std::size_t kNameLength = 30;
constexpr std::size_t kMaxIdLength = 32;
// A line of the file as the link writes it: the shown board, the name, the
// id and two TABs; a longer one is cut there (its fields are cut anyway).
constexpr std::size_t kMaxRemoteLine = kRemoteBoardLength + 1 + kNameLength + 1 + kMaxIdLength;
// Longer than the link keeps the lock to rewrite the file, and than the
// stale rule takes to clear the lock of a link that died holding it.
constexpr int kRosterLockWaitMs = 250;

// What a node may show of a name another board gave: no colour codes (a
// name that sets colours could hide its board), no control characters.
std::string ShownName(std::string_view field, std::size_t max) {
  return LinkFieldText(StripCodes(field).view(), max);
}

bool BoardId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (const char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<RemotePlayer> ParseRemotePlayer(std::string_view line) {
  const std::size_t tab = line.find(kSeparator);
  if (tab == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(tab + 1);
  std::string_view id;
  if (const std::size_t second = name.find(kSeparator); second != std::string_view::npos) {
    id = name.substr(second + 1);
    name = name.substr(0, second);
    if (!BoardId(id)) return std::nullopt;
  }
  RemotePlayer player{ShownName(line.substr(0, tab), kRemoteBoardLength),
                      ShownName(name, kNameLength), std::string(id)};
  if (player.board.empty() || player.name.empty()) return std::nullopt;
  return player;
}

std::optional<std::vector<RemotePlayer>> RemotePlayersInBar() {
  std::vector<RemotePlayer> players;
  if (!BoardLinked()) return players;
  const std::string file = LinkFileName(kRemoteRosterName);
  // One look first, by the name every node and the link spell alike: a
  // list past its bound is not read at all (the link never writes one), so
  // a forged file of millions of lines costs a node nothing.
  const platform::SpelledEntry entry = platform::LookAsSpelled(file);
  if (entry.kind == platform::SpelledEntry::Kind::kNone) return players;
  if (entry.kind == platform::SpelledEntry::Kind::kOther) {
    ReportLinkFileFault(file, "it is no plain file");
    return players;
  }
  if (entry.size > kMaxRemoteRosterBytes) {
    ReportLinkFileFault(file, "it is larger than " +
                                  DecimalText(static_cast<std::int64_t>(kMaxRemoteRosterBytes)) +
                                  " bytes: nobody of another board is listed");
    return players;
  }
  // A lock that cannot be taken, or that a link frozen while it rewrote the
  // file still keeps after the bound, leaves its failure pending, which is
  // cleared like that of the open: nobody of another board is listed this
  // time, and the list does not hang on the link.
  if (!LockFileBefore(file, platform::MonotonicMs() + kRosterLockWaitMs)) {
    platform::IoResult();
    return players;
  }
  platform::TextFile roster(file);
  roster.Reset();
  if (const int code = platform::IoResult(); code != 0) {
    UnlockFile(file);
    // Gone since the look, or no plain file any more: nobody this time.
    if (code != platform::kFileNotFound) ReportLinkFileFault(file, ErrorReason(code));
    return players;
  }
  const auto failed = [] { return platform::PendingIoResult() != 0; };
  bool read_failed = false;
  std::size_t bytes = 0;
  bool cut = false;
  while (!roster.Eof()) {
    if (players.size() >= kMaxRemotePlayers || bytes >= kMaxRemoteRosterBytes) {
      cut = true;
      break;
    }
    std::string line;
    roster.ReadLine(line, kMaxRemoteLine);
    bytes += line.size() + 2;
    if (failed()) {
      read_failed = true;
      break;
    }
    if (std::optional<RemotePlayer> player = ParseRemotePlayer(line)) players.push_back(*player);
  }
  if (!read_failed) roster.Close();
  const bool read = !failed();
  UnlockFile(file);
  if (!read) return std::nullopt;
  if (cut) {
    ReportLinkFileFault(file, "it lists more than " +
                                  DecimalText(static_cast<std::int64_t>(kMaxRemotePlayers)) +
                                  " players: the first are listed");
  }
  return players;
}

std::string RemoteName(const RemotePlayer& player) { return player.name + "@" + player.board; }

}  // namespace qb
