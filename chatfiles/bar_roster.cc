#include "chatfiles/bar_roster.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/node_guard.h"
#include "chatfiles/presence.h"
#include "common/file_presence.h"
#include "common/strings.h"
#include "platform/files/io_result.h"
#include "platform/files/record_file.h"
#include "platform/files/text_file.h"

namespace qb {

namespace {

constexpr std::string_view kPlayerFile = "PLAYER.DAT";
constexpr std::size_t kPlayerRecordSize = 236;
constexpr std::size_t kNodeInfoWidth = 50;
constexpr int kNameLine = 6;

struct Online {
  int node = -1;
  std::string name;  // line 6 of the node's info file
};

// Where each record (0 to 149) is online: lines 1 and 6 of each node info
// file there. Nodes 0 to 150: a whisper reaches node 150, one more than the
// presence table covers. A node whose bar session died is nobody's place:
// its player is in the bar nowhere until a session of his starts again.
std::array<Online, kPresenceNodes> OnlineNodes() {
  std::array<Online, kPresenceNodes> online{};
  for (int n = kPresenceNodes; n >= 0; --n) {
    const std::string info = InfoFileName(n);
    if (!FileExists(info) || NodeSessionKnownDead(n)) continue;
    platform::TextFile file(info);
    file.Reset();
    std::string first;
    std::string line;
    file.ReadLine(first, kNodeInfoWidth);
    for (int i = 2; i <= kNameLine; ++i) file.ReadLine(line);
    file.Close();
    // A node info file that vanished or cannot be read names nobody.
    if (platform::IoResult() != 0) continue;
    const std::int32_t record = ReadNumber(first);
    if (record >= 0 && record < kPresenceNodes)
      online[static_cast<std::size_t>(record)] = {n, line};
  }
  return online;
}

bool Failed() { return platform::PendingIoResult() != 0; }

// Whether the record's location file names the bar; nothing when it cannot
// be read (pending).
std::optional<bool> LocationIsBar(int record) {
  const std::string out = "OUT." + DecimalText(record);
  if (!FileExists(out)) return false;
  std::string location;
  if (!LockFile(out)) return std::nullopt;  // its failure is pending
  platform::TextFile file(out);
  file.Reset();
  file.ReadLine(location);
  if (!Failed()) file.Close();
  const bool failed = Failed();
  UnlockFile(out);
  if (failed) return std::nullopt;
  return location == kBarTitle;
}

std::optional<std::string> PlayerName(int record) {
  std::array<unsigned char, kPlayerRecordSize> bytes{};
  if (!LockFile(kPlayerFile)) return std::nullopt;  // its failure is pending
  platform::RecordFile players(kPlayerFile);
  // Each step only while nothing has failed, as the first failure ends the read.
  players.Reset(kPlayerRecordSize);
  if (!Failed()) players.Seek(record);
  if (!Failed()) players.Read(bytes.data());
  if (!Failed()) players.Close();
  const bool failed = Failed();
  UnlockFile(kPlayerFile);
  if (failed) return std::nullopt;
  const std::size_t length = std::min<std::size_t>(bytes[0], kPlayerRecordSize - 1);
  return std::string(reinterpret_cast<const char*>(bytes.data() + 1), length);
}

}  // namespace

std::optional<std::vector<BarPlayer>> PlayersInBar() {
  const std::array<Online, kPresenceNodes> online = OnlineNodes();
  std::vector<BarPlayer> players;
  for (int p = 0; p < kPresenceNodes; ++p) {
    const Online& where = online[static_cast<std::size_t>(p)];
    if (where.node < 0) continue;
    const std::optional<bool> in_bar = LocationIsBar(p);
    if (!in_bar) return std::nullopt;
    if (!*in_bar) continue;
    std::optional<std::string> name = PlayerName(p);
    if (!name) return std::nullopt;
    players.push_back({p, where.node, std::move(*name), where.name});
  }
  return players;
}

}  // namespace qb
