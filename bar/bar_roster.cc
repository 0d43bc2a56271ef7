/*
 * Finds who is in the bar by joining three kinds of LORD file. The node info files tell which node
 * a player record is online on, the record's OUT file tells whether he is in the bar, and
 * PLAYER.DAT gives his name. PlayersInBar applies them in that order, so a name is read only for a
 * record that passed both tests, and the result is in record order.
 */
#include "bar/bar_roster.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "bar/bar_state.h"
#include "bar/lock_file.h"
#include "bar/presence.h"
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

// The node each record is online on: line 1 of each node info file there.
std::array<int, kPresenceNodes> OnlineNodes() {
  std::array<int, kPresenceNodes> node_of{};
  node_of.fill(-1);
  // Counting down lets the lowest node win when two name the same record: with nodes 7 and 3 both
  // naming record 5, node_of[5] ends as 3.
  for (int n = kPresenceNodes - 1; n >= 0; --n) {
    const std::string info = InfoFileName(n);
    if (!FileExists(info)) continue;
    platform::TextFile file(info);
    file.Reset();
    std::string line;
    file.ReadLine(line, kNodeInfoWidth);
    file.Close();
    // A node info file that vanished or cannot be read names nobody.
    if (platform::IoResult() != 0) continue;
    const std::int32_t record = ReadNumber(line);
    if (record >= 0 && record < kPresenceNodes) node_of[static_cast<std::size_t>(record)] = n;
  }
  return node_of;
}

bool LocationIsBar(int record) {
  const std::string out = "OUT." + DecimalText(record);
  // Without a location file the player counts as elsewhere, and no lock is taken.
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
  // Byte 0 holds the name's length; the cap keeps the copy inside the record, so a length of 250
  // yields 235 characters.
  const std::size_t length = std::min<std::size_t>(bytes[0], kPlayerRecordSize - 1);
  return std::string(reinterpret_cast<const char*>(bytes.data() + 1), length);
}

}  // namespace

std::vector<BarPlayer> PlayersInBar() {
  const std::array<int, kPresenceNodes> node_of = OnlineNodes();
  std::vector<BarPlayer> players;
  for (int p = 0; p < kPresenceNodes; ++p) {
    const int node = node_of[static_cast<std::size_t>(p)];
    // The node test comes first, so an OUT file left by an offline player is not opened.
    if (node < 0 || !LocationIsBar(p)) continue;
    players.push_back({p, node, PlayerName(p)});
  }
  return players;
}

}  // namespace qb
