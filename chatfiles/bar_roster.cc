#include "chatfiles/bar_roster.h"

#include <algorithm>
#include <array>
#include <cstddef>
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

bool LocationIsBar(int record) {
  const std::string out = "OUT." + DecimalText(record);
  if (!FileExists(out)) return false;
  std::string location;
  LockFile(out);
  platform::TextFile file(out);
  file.Reset();
  file.ReadLine(location);
  platform::CheckIo();
  file.Close();
  platform::CheckIo();
  UnlockFile(out);
  return location == kBarTitle;
}

std::string PlayerName(int record) {
  std::array<unsigned char, kPlayerRecordSize> bytes{};
  LockFile(kPlayerFile);
  platform::RecordFile players(kPlayerFile);
  players.Reset(kPlayerRecordSize);
  platform::CheckIo();
  players.Seek(record);
  platform::CheckIo();
  players.Read(bytes.data());
  platform::CheckIo();
  players.Close();
  platform::CheckIo();
  UnlockFile(kPlayerFile);
  const std::size_t length = std::min<std::size_t>(bytes[0], kPlayerRecordSize - 1);
  return std::string(reinterpret_cast<const char*>(bytes.data() + 1), length);
}

}  // namespace

std::vector<BarPlayer> PlayersInBar() {
  const std::array<Online, kPresenceNodes> online = OnlineNodes();
  std::vector<BarPlayer> players;
  for (int p = 0; p < kPresenceNodes; ++p) {
    const Online& where = online[static_cast<std::size_t>(p)];
    if (where.node < 0 || !LocationIsBar(p)) continue;
    players.push_back({p, where.node, PlayerName(p), where.name});
  }
  return players;
}

}  // namespace qb
